#!/bin/sh
# The demo: builds the agent and the development service, starts both with throwaway folders,
# walks you through pairing them and leaves you at the service's prompt to try actions.
# Everything it started and wrote goes away when it ends; your own settings, credential and
# keyring are never touched.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset release >/dev/null
cmake --build --preset release --target daridu-agent daridu-devservice
agent_bin="$PWD/build/release/TavrinBridge/daridu-agent"
service_bin="$PWD/build/release/tools/daridu-devservice"

demo=$(mktemp -d "${TMPDIR:-/tmp}/daridu-demo.XXXXXX")
agent_pid=""
cleanup() {
  if [ -n "$agent_pid" ]; then kill "$agent_pid" 2>/dev/null || true; wait "$agent_pid" 2>/dev/null || true; fi
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 700 "$demo/config" "$demo/data" "$demo/run" "$demo/service"

# The agent with the demo's folders: settings, credential and control socket all under $demo
# (no session bus, so the credential goes to its file instead of the desktop's keyring).
cat >"$demo/daridu-agent" <<AGENT
#!/bin/sh
export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" XDG_RUNTIME_DIR="$demo/run"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$demo/no-bus" DARIDU_DEV_TIMINGS=reconnect=200ms
exec "$agent_bin" "\$@"
AGENT
chmod 700 "$demo/daridu-agent"

# Once the service says on which port it listens, the agent is pointed at it and starts a
# pairing; its output is shown by the service, above the prompt.
(
  while [ ! -s "$demo/port" ]; do sleep 0.1; done
  "$demo/daridu-agent" set serverUrl "ws://127.0.0.1:$(cat "$demo/port")/bridge" >/dev/null 2>&1
  exec "$demo/daridu-agent" pair >"$demo/agent.log" 2>&1
) </dev/null &
agent_pid=$!

cat <<INTRO

Tavrin Daridu demo: the development service below plays the Tavrin service on this computer,
and an agent runs beside it with throwaway settings in $demo.
  1. The agent shows a pairing code:  agent | Enter this code on your dashboard: ......
  2. Type that code at the devservice> prompt, as you would on the dashboard.
  3. Then try actions, for example
       files.list {"path": "~"}
       files.glob {"pattern": "*.txt"}
       shell.session_list
       shell.run {"command": "uname -a"}      (refused until Computer Control is on)
     help lists all 56 actions; quit or Ctrl-D ends the demo and removes everything.
  From another terminal, $demo/daridu-agent status (or: set unrestrictedMode on)
  talks to this agent.

INTRO
"$service_bin" --port 0 --port-file "$demo/port" --data-dir "$demo/service" \
  --agent-log "$demo/agent.log"

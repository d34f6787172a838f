#!/bin/sh
# The desktop app against the development service: builds both, starts the app on your desktop
# with throwaway folders (its tray icon appears), and leaves you at the service's prompt. Pair
# from the panel, switch sources, try actions, remove the data from the settings window.
# Everything it started and wrote goes away when it ends; your own settings, credential and
# keyring are never touched.
set -eu
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo-app: no desktop here (DISPLAY is not set); scripts/demo.sh runs without one" >&2
  exit 1
fi
scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset release >/dev/null
cmake --build --preset release --target tavrin-daridu daridu-agent daridu-devservice
app_bin="$PWD/build/release/TavrinBridge/ui/tavrin-daridu"
agent_bin="$PWD/build/release/TavrinBridge/daridu-agent"
service_bin="$PWD/build/release/tools/daridu-devservice"

demo=$(mktemp -d "${TMPDIR:-/tmp}/daridu-app-demo.XXXXXX")
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 700 "$demo/config" "$demo/data" "$demo/run" "$demo/service"
export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" XDG_RUNTIME_DIR="$demo/run"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$demo/no-bus" DARIDU_DEV_TIMINGS=reconnect=200ms

# Once the service listens, the app is pointed at it and started.
(
  while [ ! -s "$demo/port" ]; do sleep 0.1; done
  "$agent_bin" set serverUrl "ws://127.0.0.1:$(cat "$demo/port")/bridge" >/dev/null 2>&1
  exec "$app_bin" >"$demo/app.log" 2>&1
) </dev/null &
app_pid=$!

cat <<INTRO

Tavrin Daridu app demo: the development service below plays the Tavrin service, and the app
runs on your desktop with throwaway settings in $demo.
  1. Click the app's tray icon (a grey link) and press "Pair with Tavrin...".
  2. Type the code the panel shows at the devservice> prompt.
  3. Switch sources in the panel, try actions here (help lists them), and remove the data
     from the settings window (right-click the tray icon, Settings..., type DELETE).
  quit or Ctrl-D ends the demo and removes everything.

INTRO
"$service_bin" --port 0 --port-file "$demo/port" --data-dir "$demo/service" \
  --agent-log "$demo/app.log"

#!/bin/sh
# Runs a command on a desktop with accessibility: a private X server with jwm
# (scripts/with-xvfb.sh), a private D-Bus session (dbus-run-session) with HOME and the XDG
# folders in a temporary folder, the accessibility bus started there (at-spi-bus-launcher; the
# registry daemon comes up on it), and toolkit accessibility switched on (org.a11y.Status
# IsEnabled, the person's own switch on a real desktop). The command runs with
# DARIDU_TEST_ATSPI=1 (the AT-SPI tests skip without it). When the services cannot start, the
# command runs as it is and those tests skip, saying why; under CI (CI set) that is an error.
set -eu
cd "$(dirname "$0")/.."

launcher=/usr/libexec/at-spi-bus-launcher
registry=/usr/libexec/at-spi2-registryd
missing=""
for tool in dbus-run-session gdbus Xvfb jwm; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
for service in "$launcher" "$registry"; do
  [ -x "$service" ] || missing="$missing $service"
done
if [ -n "$missing" ]; then
  if [ -n "${CI:-}" ]; then
    echo "with-a11y: cannot start the accessibility bus, missing:$missing" >&2
    exit 1
  fi
  echo "with-a11y: missing$missing; AT-SPI tests will skip" >&2
  exec "$@"
fi

a11y_home=$(mktemp -d)
trap 'rm -rf "$a11y_home"' EXIT
export HOME="$a11y_home/home"
export XDG_CONFIG_HOME="$a11y_home/config" XDG_DATA_HOME="$a11y_home/data"
export XDG_CACHE_HOME="$a11y_home/cache" XDG_STATE_HOME="$a11y_home/state"
export XDG_RUNTIME_DIR="$a11y_home/run"
export GSETTINGS_BACKEND=memory
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
  "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset AT_SPI_BUS_ADDRESS

scripts/with-xvfb.sh dbus-run-session -- sh -c '
  launcher=$1 registry=$2 log=$3
  shift 3
  pids=""
  stop() { kill $pids 2>/dev/null || true; wait 2>/dev/null || true; }
  "$launcher" --launch-immediately >>"$log" 2>&1 &
  pids="$pids $!"
  if ! gdbus wait --session --timeout 30 org.a11y.Bus; then
    echo "with-a11y: the accessibility bus did not start; it said:" >&2
    cat "$log" >&2
    stop
    exit 1
  fi
  address=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress | sed -e "s/^(.\(.*\).,)$/\1/")
  # The registry on the accessibility bus, started here so that a failure shows here.
  AT_SPI_BUS_ADDRESS="$address" "$registry" >>"$log" 2>&1 &
  pids="$pids $!"
  if ! gdbus wait --address "$address" --timeout 30 org.a11y.atspi.Registry; then
    echo "with-a11y: the accessibility registry did not start; it said:" >&2
    cat "$log" >&2
    stop
    exit 1
  fi
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null
  export DARIDU_TEST_ATSPI=1
  status=0
  "$@" || status=$?
  stop
  exit $status
' with-a11y "$launcher" "$registry" "$a11y_home/services.log" "$@"

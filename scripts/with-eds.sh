#!/bin/sh
# Runs a command beside a private Evolution Data Server: its own D-Bus session, with HOME, every
# XDG folder and GSETTINGS_BACKEND=memory pointed into a temporary folder first, so that the
# services never read or write the person's own calendars, tasks and contacts. Starts the
# source registry and the calendar and address-book factories, waits until each owns its bus
# name, then runs the command with DARIDU_TEST_EDS=1 (the EDS tests skip without it).
# When the services cannot start, the command runs as it is and those tests skip, saying why;
# under CI (CI set) that is an error instead.
set -eu

libexec=/usr/libexec
registry="$libexec/evolution-source-registry"
calendars="$libexec/evolution-calendar-factory"
addressbooks="$libexec/evolution-addressbook-factory"

missing=""
command -v dbus-run-session >/dev/null 2>&1 || missing="$missing dbus-run-session"
command -v gdbus >/dev/null 2>&1 || missing="$missing gdbus"
for service in "$registry" "$calendars" "$addressbooks"; do
  [ -x "$service" ] || missing="$missing $service"
done
if [ -n "$missing" ]; then
  if [ -n "${CI:-}" ]; then
    echo "with-eds: cannot start Evolution Data Server, missing:$missing" >&2
    exit 1
  fi
  echo "with-eds: missing$missing; Evolution Data Server tests will skip" >&2
  exec "$@"
fi

eds_home=$(mktemp -d)
trap 'rm -rf "$eds_home"' EXIT
export HOME="$eds_home/home"
export XDG_CONFIG_HOME="$eds_home/config" XDG_DATA_HOME="$eds_home/data"
export XDG_CACHE_HOME="$eds_home/cache" XDG_STATE_HOME="$eds_home/state"
export XDG_RUNTIME_DIR="$eds_home/run"
export GSETTINGS_BACKEND=memory
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
  "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

dbus-run-session -- sh -c '
  registry=$1 calendars=$2 addressbooks=$3 log=$4
  shift 4
  pids=""
  stop() { kill $pids 2>/dev/null || true; wait 2>/dev/null || true; }
  # The factories ask for the registry as they start: it goes first, so that the bus does not
  # start a second one for them.
  start() {
    "$1" >>"$log" 2>&1 &
    pids="$pids $!"
    if ! gdbus wait --session --timeout 30 "org.gnome.evolution.dataserver.$2"; then
      echo "with-eds: org.gnome.evolution.dataserver.$2 did not appear; the services said:" >&2
      cat "$log" >&2
      stop
      exit 1
    fi
  }
  start "$registry" Sources5
  start "$calendars" Calendar8
  start "$addressbooks" AddressBook10
  export DARIDU_TEST_EDS=1
  status=0
  "$@" || status=$?
  stop
  exit $status
' with-eds "$registry" "$calendars" "$addressbooks" "$eds_home/services.log" "$@"

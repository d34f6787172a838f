#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring providing the
# Secret Service, so that credential tests use a real one and never the person's own keyring.
# Without dbus-run-session or gnome-keyring the command runs as it is (those tests then skip
# and say why).
set -eu
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  echo "with-keyring: no dbus-run-session or gnome-keyring-daemon; Secret Service tests will skip" >&2
  exec "$@"
fi
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  eval "$(printf "test-keyring\n" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export DARIDU_TEST_SECRET_SERVICE=1
  "$@"
' with-keyring "$@"

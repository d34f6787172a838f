#!/bin/sh
# Runs a command on a private X server (Xvfb) with a small window manager (jwm), which also
# gives the desktop a system tray, so that the app's windows and tray icon are real. The
# server gets a free display number of its own and ends with the command.
set -eu
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v jwm >/dev/null 2>&1; then
  echo "with-xvfb: Xvfb and jwm are needed (scripts/setup.sh installs them)" >&2
  exit 1
fi
work=$(mktemp -d)
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks the display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
x_pid=$!
tries=0
while [ ! -s "$work/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$x_pid" 2>/dev/null; then
    echo "with-xvfb: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

# jwm with a tray at the top right; the test waits for it through the tray's own check.
cat >"$work/jwmrc" <<'JWM'
<?xml version="1.0"?>
<JWM>
  <Tray x="0" y="0" height="28" autohide="off"><Spacer/><Dock/><Clock>%H:%M</Clock></Tray>
  <Desktops width="1" height="1"/>
  <FocusModel>click</FocusModel>
</JWM>
JWM
HOME="$work" jwm -f "$work/jwmrc" >"$work/jwm.log" 2>&1 &
wm_pid=$!
# The window manager owns the tray selection once it is up.
tries=0
while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ]; then
    echo "with-xvfb: jwm did not start" >&2
    break
  fi
  sleep 0.1
done
export QT_QPA_PLATFORM=xcb
"$@"

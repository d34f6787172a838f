#!/bin/sh
# Builds and runs the whole test suite, then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the unit tests under ThreadSanitizer. Tests that need a Secret
# Service get a private D-Bus session with an unlocked gnome-keyring, started here; the Evolution
# Data Server tests (label "eds") get a private EDS in a session of their own, in the debug build
# only (EDS and GLib are not built with the sanitizers, and their one-time allocations would read
# as leaks). The browser tests (label "chromium") start a headless Chromium each, the X11
# backend's tests (label "x11") run on private Xvfb servers (scripts/with-xvfb.sh), and the AT-SPI
# tests (label "atspi") beside a private accessibility bus on Xvfb (scripts/with-a11y.sh); all in
# the debug build only (Chromium's own processes, the X server and the accessibility bus are not
# built for the sanitizers).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
export CCACHE_BASEDIR="$PWD"

# The code follows .clang-format.
find TavrinBridge tests bench tools fuzz \( -name '*.cpp' -o -name '*.hpp' \) -print0 |
  xargs -0 clang-format --dry-run --Werror

run_suite() {
  preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  scripts/with-keyring.sh ctest --preset "$preset" --label-exclude 'eds|chromium|x11|atspi'
}

run_suite debug
scripts/with-eds.sh ctest --preset debug --label-regex eds
ctest --preset debug --label-regex chromium
scripts/with-xvfb.sh ctest --preset debug --label-regex x11
scripts/with-a11y.sh ctest --preset debug --label-regex atspi
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite asan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite tsan

#!/bin/sh
# Builds and runs the whole test suite, then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the unit tests under ThreadSanitizer. Tests that need a Secret Service get a private D-Bus session with
# an unlocked gnome-keyring, started here.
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
  scripts/with-keyring.sh ctest --preset "$preset"
}

run_suite debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite asan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite tsan

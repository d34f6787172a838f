#!/bin/sh
# Builds the fuzz targets with clang and runs one of them, or each in turn, for a while:
#   scripts/fuzz.sh [seconds] [target|all]     (defaults: 600 s, fuzz_handle_message)
# Targets: fuzz_handle_message (a frame through the manager), fuzz_decode_message (the pure
# decoder), fuzz_path_rule (the home-directory rule on a real folder), fuzz_websocket_url (the
# server address), fuzz_input_text (text typed as keystrokes). The corpus grows in build/fuzz/corpus-<target>; findings land in the
# current folder as crash-*, leak-*, timeout-* or oom-* files.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds=${1:-600}
target=${2:-fuzz_handle_message}
all="fuzz_handle_message fuzz_decode_message fuzz_path_rule fuzz_websocket_url fuzz_input_text"
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DDARIDU_FUZZ=ON -DDARIDU_BUILD_TESTS=OFF >/dev/null

run() {
  cmake --build build/fuzz --target "$1"
  corpus=build/fuzz/corpus-$1
  mkdir -p "$corpus"
  seeds=fuzz/corpus/${1#fuzz_}
  build/fuzz/fuzz/"$1" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 "$corpus" "$seeds"
}

if [ "$target" = all ]; then
  # Every target runs; the exit status says whether any of them found something.
  failed=""
  for t in $all; do
    echo "== $t"
    run "$t" || failed="$failed $t"
  done
  if [ -n "$failed" ]; then
    echo "findings in:$failed"
    exit 1
  fi
else
  run "$target"
fi

#!/bin/sh
# Builds the fuzz targets with clang and runs one for a while:
#   scripts/fuzz.sh [seconds] [target]     (defaults: 600 s, fuzz_handle_message)
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds=${1:-600}
target=${2:-fuzz_handle_message}
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DDARIDU_FUZZ=ON -DDARIDU_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz --target "$target"
corpus=build/fuzz/corpus-$target
mkdir -p "$corpus"
seeds=fuzz/corpus/${target#fuzz_}
exec build/fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 "$corpus" "$seeds"

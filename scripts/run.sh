#!/bin/sh
# Builds the release agent and runs it in the foreground (Ctrl-C ends it).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset release >/dev/null
cmake --build --preset release --target daridu-agent
exec ./build/release/TavrinBridge/daridu-agent "$@"

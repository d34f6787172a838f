#!/bin/sh
# Renders the desktop app's panel, onboarding and settings windows in each of their states into
# docs/screenshots/ (or the folder given), on a private X server.
set -eu
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset debug >/dev/null
cmake --build --preset debug --target daridu_ui_pictures
scripts/with-xvfb.sh build/debug/tests/daridu_ui_pictures "$out"

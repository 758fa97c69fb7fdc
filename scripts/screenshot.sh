#!/usr/bin/env bash
# Takes docs/screenshot.png: the window playing a track of the demo soundtrack,
# drawn on Qt's offscreen platform (no display needed). Optional argument: the
# list entry to play (default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target make_demo_archive vorlane-screenshot
"$build"/tools/make_demo_archive "$build/demo" >/dev/null
QT_QPA_PLATFORM=offscreen "$build"/app/vorlane-screenshot "$build/demo/sound.vlb" \
    docs/screenshot.png "${1:-6}"
echo "docs/screenshot.png"

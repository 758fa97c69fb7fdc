#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-2}"
# Until the demo soundtrack exists: the small archive the build makes.
./build/cli/vorlane-cli tree build/sample/sound.vlb
./build/cli/vorlane-cli find build/sample/sound.vlb /sound/sequence/TO_01 /sound/data/gamesnd_vorlane.sp0 /sound/none

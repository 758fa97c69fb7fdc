#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the project's own sources,
# using the compile commands of a configured build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
run-clang-tidy -p "$build" -j"${JOBS:-2}" -quiet \
    "^$PWD/(archive|audio|sound|player|export|cli|app|tools|tests|fuzz|bench)/" 2>/dev/null |
    grep -E "(warning|error):" | sort -u || true

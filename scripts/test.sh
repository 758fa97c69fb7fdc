#!/usr/bin/env bash
# Builds and runs the whole test suite three times: a normal build, an
# AddressSanitizer + UBSan build, and a ThreadSanitizer build of the concurrency
# tests; then a short pass of every fuzz target (clang, libFuzzer, ASan + UBSan).
# Exits non-zero when anything fails. Build folders are reused.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Every core, but no more compiles at once than memory holds (about 1.5 GB each,
# Qt and the sanitizers included); JOBS overrides.
cores=$(nproc 2>/dev/null || echo 2)
memory_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
by_memory=$(( memory_kb / (1536 * 1024) ))
jobs=${JOBS:-$(( by_memory >= 1 && by_memory < cores ? by_memory : cores ))}
echo "=== $jobs jobs ($cores cores, $(( memory_kb / 1024 )) MB available)"
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-suppressions.txt"

# Four builds of one tree: ccache, where installed, spares the compiles a run before made.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

run_suite() {
    local dir=$1; shift
    echo "=== $dir: configure and build"
    cmake -S . -B "$dir" "${launcher[@]}" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    echo "=== $dir: tests"
    ctest --test-dir "$dir" -j"$jobs" --output-on-failure
}

# Sanitizer builds: -O1 without debug info compiles fast and keeps reports readable.
sanitized=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1" -DVORLANE_WITH_BENCH=OFF)
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build-asan "${sanitized[@]}" -DVORLANE_SANITIZE=address,undefined
run_suite build-tsan "${sanitized[@]}" -DVORLANE_SANITIZE=thread -DVORLANE_ONLY_CONCURRENT_TESTS=ON \
    -DVORLANE_WITH_APP=OFF
# The fuzz build holds the fuzz targets only; each runs FUZZ_SECONDS (default 20) from
# seeds the format writers make, as many at a time as there are jobs.
run_suite build-fuzz "${sanitized[@]}" -DVORLANE_SANITIZE=address,undefined -DVORLANE_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORLANE_WITH_APP=OFF \
    "-DVORLANE_FUZZ_SECONDS=${FUZZ_SECONDS:-20}"
echo "=== all tests passed"

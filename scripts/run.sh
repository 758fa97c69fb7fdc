#!/usr/bin/env bash
# Installs what is missing, builds, builds the demo soundtrack (build/demo/sound.vlb) and
# starts the player window in that folder, where start-up finds the archive.
# Without a display it renders every track of the demo with Auto advance into WAV files
# (build/demo/wav, one per track); with --play it plays them on the audio device instead.
# BUILD names another build folder; JOBS the parallel build jobs (2).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: bash scripts/run.sh [--play]" >&2
    echo "  --play  without a display: play the demo on the audio device instead of into WAV files" >&2
}

play=false
for arg in "$@"; do
    case $arg in
    --play) play=true ;;
    -h | --help) usage; exit 0 ;;
    *) usage; exit 2 ;;
    esac
done

has_display() {
    [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}

bash scripts/install-deps.sh
build=${BUILD:-build}
targets=(demo_archive vorlane-cli)
if has_display; then
    targets+=(vorlane-player)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target "${targets[@]}"
demo=$build/demo
cli=$PWD/$build/cli/vorlane-cli

if has_display; then
    echo "Starting the player in $demo (Options > Auto advance plays the list through)."
    cd "$demo"
    exec ../app/vorlane-player
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set), so no player window."
if $play; then
    echo "Playing the demo soundtrack with Auto advance: space pauses, n skips, q quits."
    exec "$cli" play "$demo/sound.vlb" --auto-advance
fi

echo "Rendering the demo soundtrack with Auto advance, one WAV file per track:"
wav=$demo/wav
rm -rf "$wav"
status=0
summary=$("$cli" render "$demo/sound.vlb" --auto-advance -o "$wav") || status=$?
# The summary has a line per track: track, file, start, seconds, "ended" or "cut".
awk -F'\t' '
    { total += $4
      printf "  %-20s %2d:%04.1f%s\n", $1, $4 / 60, $4 % 60, ($5 == "ended" ? "" : "  (cut: it did not end)") }
    END { printf "%d tracks, %d min %02d s in all.\n", NR, total / 60, total % 60 }' <<<"$summary"
echo "The WAV files are in $PWD/$wav/"
echo "(bash scripts/run.sh --play plays the demo on the audio device instead.)"
exit "$status"

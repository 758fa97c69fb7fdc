#!/usr/bin/env python3
"""Measures the full demo soundtrack against its goals.

    bench/demo_goals.py [BUILD_FOLDER]   (default: build)

Builds the demo with BUILD/tools/make_demo_archive (timed), renders every track with
Auto advance through BUILD/cli/vorlane-cli render, and measures each file with
BUILD/tools/measure_audio (loudness, range and true peak by libebur128; DC, the last
50 ms, the bandwidth at -60 dB, the average spectrum). Prints one line per track, a table of
the goals, and how far the areas can be told apart by timbre: the mean correlation of the
tracks' average spectra (third-octave levels, less the soundtrack's mean spectrum) between
tracks of one area and between tracks of different areas.
Build those three targets first; the build time is wall-clock time, so run it on an
idle machine for that figure.
"""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

GOALS_LUFS = (-19.5, -16.5)
# Tracks whose identifier does not start with their area's prefix.
AREA_OF = {"Tone_Calibration": "TO", "Serenians_A": "SA", "Serenians_B": "SA",
           "Serenians_C": "SA", "RightOffering": "SA"}


def run(arguments):
    return subprocess.run(arguments, check=True, capture_output=True, text=True).stdout


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def build_archive(build, folder):
    started = time.monotonic()
    cpu = cpu_seconds()
    run([os.path.join(build, "tools", "make_demo_archive"), folder])
    seconds = time.monotonic() - started
    cpu = cpu_seconds() - cpu
    archive = os.path.join(folder, "sound.vlb")
    return archive, seconds, cpu, os.path.getsize(archive)


def render_tracks(build, archive, folder):
    output = run([os.path.join(build, "cli", "vorlane-cli"), "render", archive, "-o", folder,
                  "--auto-advance"])
    lengths = {}
    for line in output.splitlines():
        track, _file, _start, seconds, _how = line.split("\t")
        lengths[track] = float(seconds)
    return lengths


def measure(build, files):
    output = run([os.path.join(build, "tools", "measure_audio")] + files)
    rows = {}
    lines = output.splitlines()
    header = lines[0].split("\t")
    for line in lines[1:]:
        values = dict(zip(header, line.split("\t")))
        track = os.path.splitext(os.path.basename(values.pop("file")))[0]
        rows[track] = {key: float(value) for key, value in values.items()}
    return rows


def area_of(track):
    return AREA_OF.get(track, track.split("_")[0])


def correlation(first, second):
    mean_first = statistics.fmean(first)
    mean_second = statistics.fmean(second)
    cross = sum((a - mean_first) * (b - mean_second) for a, b in zip(first, second))
    spread = (sum((a - mean_first) ** 2 for a in first)
              * sum((b - mean_second) ** 2 for b in second)) ** 0.5
    return cross / spread if spread > 0 else 0.0


def timbre_correlations(rows):
    """Mean spectrum correlation within areas and across them."""
    spectra = {track: [value for key, value in row.items() if key.startswith("band_")]
               for track, row in rows.items()}
    mean = [statistics.fmean(levels) for levels in zip(*spectra.values())]
    shapes = {track: [level - average for level, average in zip(levels, mean)]
              for track, levels in spectra.items()}
    within, across = [], []
    tracks = sorted(shapes)
    for i, first in enumerate(tracks):
        for second in tracks[i + 1:]:
            value = correlation(shapes[first], shapes[second])
            (within if area_of(first) == area_of(second) else across).append(value)
    return statistics.fmean(within), statistics.fmean(across)


def goal_line(name, goal, measured, met):
    return f"| {name} | {goal} | {measured} | {'yes' if met else 'NO'} |"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    with tempfile.TemporaryDirectory(prefix="demo-goals-") as temp:
        archive, build_seconds, build_cpu, size = build_archive(build, os.path.join(temp, "demo"))
        rendered = os.path.join(temp, "tracks")
        lengths = render_tracks(build, archive, rendered)
        files = [os.path.join(rendered, track + ".wav") for track in lengths]
        rows = measure(build, files)

    print("track\tseconds\tLUFS\tLRA\tdBTP\tDC L\tDC R\tlast 50 ms dBFS\tbandwidth Hz")
    for track, row in rows.items():
        print(f"{track}\t{row['seconds']:.1f}\t{row['lufs']:.1f}\t{row['lra']:.1f}\t"
              f"{row['true_peak_dbtp']:.1f}\t{row['dc_left']:.1f}\t{row['dc_right']:.1f}\t"
              f"{row['tail_dbfs']:.1f}\t{row['bandwidth_hz']:.0f}")

    values = list(rows.values())
    tails = [row["tail_dbfs"] for row in values]
    dc = [max(abs(row["dc_left"]), abs(row["dc_right"])) for row in values]
    bandwidth = statistics.median(row["bandwidth_hz"] for row in values)
    lufs = [row["lufs"] for row in values]
    peaks = [row["true_peak_dbtp"] for row in values]
    ranges = [row["lra"] for row in values]
    minutes = sum(lengths.values()) / 60.0
    print()
    print(f"{len(values)} tracks")
    print("| goal | wanted | measured | met |")
    print("|---|---|---|---|")
    print(goal_line("last 50 ms", "below -40 dBFS", f"at most {max(tails):.1f} dBFS",
                    max(tails) < -40.0))
    print(goal_line("DC per channel", "at most 10 LSB", f"at most {max(dc):.1f} LSB",
                    max(dc) <= 10.0))
    print(goal_line("median bandwidth at -60 dB", "15 kHz or more", f"{bandwidth / 1000:.1f} kHz",
                    bandwidth >= 15000.0))
    print(goal_line("integrated loudness", "-18 +-1.5 LUFS",
                    f"{min(lufs):.1f} to {max(lufs):.1f} LUFS",
                    GOALS_LUFS[0] <= min(lufs) and max(lufs) <= GOALS_LUFS[1]))
    print(goal_line("true peak", "below -1 dBTP", f"at most {max(peaks):.1f} dBTP",
                    max(peaks) < -1.0))
    print(goal_line("loudness range", "at most 8 LU", f"at most {max(ranges):.1f} LU",
                    max(ranges) <= 8.0))
    print(goal_line("archive", "under 40 MB", f"{size / 1e6:.1f} MB", size < 40e6))
    # On a busy machine the wall time says little; the processor time halved is what two
    # idle cores would take if both were kept busy throughout.
    print(goal_line("build", "under 20 s (idle 2 cores)",
                    f"{build_seconds:.1f} s wall, {build_cpu:.1f} s CPU "
                    f"({os.getloadavg()[0]:.1f} load)", build_seconds < 20.0))
    print(goal_line("Auto advance, all tracks", "25 to 45 min", f"{minutes:.1f} min",
                    25.0 <= minutes <= 45.0))
    within, across = timbre_correlations(rows)
    print()
    print(f"timbre: spectrum correlation {within:.2f} within areas, {across:.2f} across")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The album export against its yardstick: render each track and encode it with ffmpeg.

    bench/export_vs_ffmpeg.py [BUILD_FOLDER] [--cli VORLANE_CLI] [--runs R] [--jobs 1,2,4,N]
                              [--formats flac,opus]

Builds the demo with BUILD/tools/make_demo_archive, then for each number of workers N
(default 1, 2, 4 and the processors) and each format (FLAC level 5; Opus 160 kbit/s)
runs, alternating, R times (default 3):
- export: `vorlane-cli export ARCHIVE -o DIR --format F -j N`;
- yardstick: N tracks at a time, each `vorlane-cli render ARCHIVE TRACK --auto-advance`
  to a WAV file, then `ffmpeg -threads 1` to F (`-c:a flac`, `-c:a libopus -b:a 160k`),
  the WAV removed after.
Prints the median wall seconds of both, their ratio (goal: export <= 0.9x), the export's
speed-up over -j 1 (goal: >= 13x at 15 workers), the peak resident memory of any one
process of the export (os.wait4: the largest of the export and the workers it reaped),
and the export folder's peak size over its final size (sampled every 5 ms; goal <= 1.2).
Last, one track played 100 cycles (cut at the hour) at -j 1: the worker's peak memory
(goal: <= 64 MB).
Needs ffmpeg (apt-get install ffmpeg). Wall time: run it on an otherwise idle machine.

Measured on 15 cores (demo album, 51 tracks, 38 min), export/yardstick, before -> after
rendering twice instead of storing: FLAC 1.68-1.79 -> 0.73-0.74 at -j 1, 2, 4, 15;
Opus 1.26-1.33 -> 0.97-1.07; peak 47 -> 37-39 MB; disk/final 4.36 (FLAC), 9.50 (Opus)
-> 1.00; the hour's track 839 -> 32 MB. Opus in one pass (its header's gain and R128
tags set in place at the end), on a machine shared with other builds (load 10-29 on
15 cores): Opus 1.00-1.05 -> 0.84-0.94 at -j 1, 2, 15 (one run gave 1.12 at -j 4); FLAC
0.72-0.75. Head to head, old and new alternating with the yardstick (medians of 3):
Opus -j 1 1.00 -> 0.89, -j 15 1.04 -> 0.89. The speed-up at 15 (8-11x measured) is bounded by that load: the exporter
starts its first worker 13 ms after it starts and 15 within 15 ms more; by the tracks'
own times at -j 1, 15 workers give 12.6-12.9x in album order (the one-pass formats,
whose lengths are unknown before they render) and 13.5x longest first. Again with
nothing changed (load 4-6 on 15 cores, medians of 3): FLAC 0.75 at -j 1, 0.74 at -j 15,
speed-up 10.8x; Opus 0.94, 0.93, 11.4x; the hour's track 33.8 MB. Ordering the one-pass
jobs by each track's end found in a dry run (Transport::FindEnd) costs more than it
gains: in a fresh worker the dry run decodes what the track plays (bench/take_seek.cpp).
Longest first in every pass whose lengths are unknown, by a worker beside the others that
estimates the waiting tracks by a dry run on stated lengths (nothing decoded), and a
worker's place given to the next job once its result is in (15 cores, load 2-5, medians
of 3), before -> after: FLAC -j 15 0.83 -> 0.82 s, speed-up 11.95x -> 12.09x (alternating
the two CLIs 7 times: 0.833 -> 0.795 s); Opus -j 15 2.56 -> 2.46 s, 12.48x -> 13.06x;
-j 1 unchanged (FLAC 9.97 / 9.95 s, Opus 32.00 / 32.16 s); -j 2 FLAC 5.22 -> 5.03 s, Opus
16.52 -> 16.06 s; -j 4 FLAC 2.70 -> 2.60 s, Opus 8.42 -> 8.25 s. What is left at -j 15 for FLAC: by the tracks' own times
no order of them ends before 0.765 s (the longest takes 0.34 s, the shortest 0.1 s), the
CLI starts in 8 ms (69 shared libraries), 15 forks take 9 ms, the retagging 3.5 ms.

Opus settings, both sides: 160 kbit/s, unconstrained VBR, libopus complexity 10 (ffmpeg's
libopus defaults; the export sets them, libopusenc's own being 9 and constrained VBR).
Opus at 48 kHz resampled by us (libsoxr, 20-bit quality; planes, not interleaved frames)
instead of by libopusenc, the header still saying 44100; end shaping passing runs of 4096
frames (load 1-4 on 15 cores, medians of
3, libopusenc's defaults still; before: main on an idle machine): Opus -j 1 0.93 -> 0.91
(31.55 s vs 34.53), -j 2 0.91, -j 4 0.92, -j 15 0.94 -> 0.91. Measured by perf, the
export's libsoxr costs 0.55x what libopusenc's resampler did; libopus is 72 % of the
export. Then complexity 10 and unconstrained VBR, to match the yardstick: libopus +2.6 %
(ffmpeg's libopus takes about as long), about 2 % of the export; -j 15 measured 0.91 ->
0.95 (load 0-3). A 16-bit libsoxr quality or other filter lengths save under 1 % of
libsoxr's time: most of it is not the filter.
The loudness meter filtering both channels side by side was taken out again: in the
export's build it took twice its time. All of the above together, Opus at ffmpeg's
settings (15 cores, idle, medians of 3): FLAC 0.73 at -j 1, 0.71 at -j 15, speed-up 12.2x;
Opus 0.91, 0.87, 12.9x; peak 39-41 MB; disk/final 1.00; the hour's track 35.2 MB.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

CODECS = {"flac": ["-c:a", "flac"], "opus": ["-c:a", "libopus", "-b:a", "160k"]}
LONG_TRACK = "MU_Menu_LP"


def timed(arguments, cwd):
    """Wall seconds and peak resident kB of the command and the children it reaped."""
    started = time.monotonic()
    process = subprocess.Popen(arguments, cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    output = process.stdout.read()
    _pid, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.monotonic() - started
    if process.returncode not in (0, 1):  # 1: a track was cut, as expected of the long one
        raise SystemExit(f"{arguments} failed with {process.returncode}")
    return seconds, usage.ru_maxrss, output


def folder_bytes(folder):
    try:
        return sum(entry.stat().st_size for entry in os.scandir(folder) if entry.is_file())
    except FileNotFoundError:
        return 0


def export(cli, archive, folder, fmt, jobs, tracks=(), extra=()):
    """Seconds, peak kB, peak folder bytes / final bytes."""
    shutil.rmtree(folder, ignore_errors=True)
    peak = [0]
    done = threading.Event()

    def sample():
        while not done.wait(0.005):
            peak[0] = max(peak[0], folder_bytes(folder))

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        seconds, kilobytes, output = timed(
            [cli, "export", archive, *tracks, "-o", folder, "--format", fmt, "-j", str(jobs),
             *extra], os.path.dirname(folder))
    finally:
        done.set()
        sampler.join()
    final = folder_bytes(folder)
    return seconds, kilobytes, max(peak[0], final) / final


def yardstick(cli, archive, folder, fmt, jobs, tracks):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)

    def one(track):
        wav = os.path.join(folder, track + ".wav")
        subprocess.run([cli, "render", archive, track, "--auto-advance", "-o", wav],
                       check=True, capture_output=True)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads", "1",
                        "-i", wav, *CODECS[fmt], os.path.join(folder, track + "." + fmt)],
                       check=True)
        os.remove(wav)

    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for future in [pool.submit(one, track) for track in tracks]:
            future.result()
    return time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--cli")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--jobs", default=f"1,2,4,{os.cpu_count()}")
    parser.add_argument("--formats", default=",".join(CODECS))
    args = parser.parse_args()
    if shutil.which("ffmpeg") is None:
        raise SystemExit("ffmpeg is not installed")
    build = os.path.abspath(args.build)
    cli = os.path.abspath(args.cli or os.path.join(build, "cli", "vorlane-cli"))
    jobs = sorted({int(n) for n in args.jobs.split(",")})
    formats = [fmt for fmt in args.formats.split(",") if fmt in CODECS]
    with tempfile.TemporaryDirectory(prefix="vorlane-export-bench-") as work:
        subprocess.run([os.path.join(build, "tools", "make_demo_archive"), work], check=True,
                       capture_output=True)
        archive = os.path.join(work, "sound.vlb")
        album = os.path.join(work, "album")
        catalogue = json.loads(subprocess.run([cli, "catalogue", archive, "--json"], check=True,
                                              capture_output=True, text=True).stdout)
        tracks = [track["id"] for track in catalogue["tracks"] if track["is"] != "nothing"]
        walls = {}
        for _run in range(args.runs):
            for n in jobs:
                for fmt in formats:
                    seconds, kilobytes, disk = export(cli, archive, album, fmt, n)
                    other = yardstick(cli, archive, os.path.join(work, "yard"), fmt, n, tracks)
                    entry = walls.setdefault((fmt, n), {"export": [], "yard": [], "kb": [],
                                                        "disk": []})
                    entry["export"].append(seconds)
                    entry["yard"].append(other)
                    entry["kb"].append(kilobytes)
                    entry["disk"].append(disk)
        print(f"{len(tracks)} tracks, median of {args.runs} alternating runs")
        print("format  -j  export_s  yardstick_s  export/yard  speed-up  peak_MB  disk/final")
        for (fmt, n), entry in sorted(walls.items()):
            seconds = statistics.median(entry["export"])
            one = statistics.median(walls[(fmt, jobs[0])]["export"])
            print(f"{fmt:6}  {n:2}  {seconds:8.2f}  {statistics.median(entry['yard']):11.2f}"
                  f"  {seconds / statistics.median(entry['yard']):11.2f}"
                  f"  {one / seconds:8.2f}  {max(entry['kb']) / 1024:7.1f}"
                  f"  {max(entry['disk']):10.2f}")
        seconds, kilobytes, _disk = export(
            cli, archive, os.path.join(work, "long"), "flac", 1, [LONG_TRACK],
            ["--cycles", "100"])
        print(f"{LONG_TRACK} --cycles 100 -j 1: {seconds:.1f} s, peak {kilobytes / 1024:.1f} MB")


if __name__ == "__main__":
    main()

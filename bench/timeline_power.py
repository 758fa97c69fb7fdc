#!/usr/bin/env python3
"""The window's CPU while a track plays, with the Timeline window open and closed.

    bench/timeline_power.py [BUILD_FOLDER] [--seconds N] [--rounds R] [--track TRACK] [--seek K]

Runs vorlane-player on the demo soundtrack under a virtual X server of its own
(Xvfb, the keys sent with xdotool) on SDL's dummy audio driver. The track
(default TO_1A_Full, the densest) is put first in the list ("./config.ini",
ItemIndex) and Space plays it; --seek K seeks on 10 s K times (Ctrl+Right), so
that the picture scrolls (it does once the clock passes 30 s; before, only the
bars that play grow). For the open rounds View > Timeline is opened from the
keyboard (Alt+V, T). After the settle time it reports the player's CPU
% of one core and wake-ups per second (its threads only, as
bench/realtime_power.py counts them; the X server is not counted), closed and
open alternating, the median of --rounds, and open/closed (goal: <= 1.5).
Needs Xvfb and xdotool (apt-get install xvfb xdotool).

Measured (load 0.3-0.8, 3 rounds each): in the first 30 s, the moving area
drawn in full at each step: 1.56 (window thread 0.25 %); with only what
changed drawn: 1.29 (0.20 %). Scrolling (--seek 4), what changed drawn and
the rest scrolled: 1.81 (window thread 0.36 %), not yet under the goal.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from realtime_power import ended_after, measure, totals

TITLE = "^Vorlane - music player$"


def start_x_server():
    """Xvfb on a free display; returns the process and the DISPLAY value."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=[write],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return server, f":{number}"


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                          text=True, timeout=20).stdout.strip()


def one_round(player, env, folder, timeline, settle, seconds, seeks):
    process = subprocess.Popen([player], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    with ended_after(process):
        window = xdotool(env, "search", "--sync", "--onlyvisible", "--name", TITLE).split()[0]
        xdotool(env, "windowfocus", "--sync", window)
        xdotool(env, "key", "space")
        for _ in range(seeks):
            time.sleep(0.3)
            xdotool(env, "key", "ctrl+Right")
        if timeline:
            time.sleep(0.5)
            xdotool(env, "key", "alt+v")
            time.sleep(0.3)
            xdotool(env, "key", "t")
            xdotool(env, "search", "--sync", "--onlyvisible", "--name", "^Timeline - ")
        return totals(measure(process, settle, seconds))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--track", default="TO_1A_Full")
    parser.add_argument("--seek", type=int, default=0)
    options = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed")
    build = pathlib.Path(options.build).resolve()
    player = build / "app" / "vorlane-player"
    with tempfile.TemporaryDirectory(prefix="vorlane-timeline-bench-") as folder:
        subprocess.run([build / "tools" / "make_demo_archive", folder], check=True,
                       stdout=subprocess.DEVNULL)
        pathlib.Path(folder, "config.ini").write_text(f"[ItemIndex]\n{options.track}=-1\n")
        home = pathlib.Path(folder, "home")
        home.mkdir()
        server, display = start_x_server()
        try:
            env = {key: value for key, value in os.environ.items()
                   if not key.startswith(("DBUS_", "XDG_", "WAYLAND_"))}
            env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy",
                       HOME=str(home), XDG_RUNTIME_DIR=str(home))
            results = {False: [], True: []}
            for _ in range(options.rounds):
                for timeline in (False, True):
                    results[timeline].append(
                        one_round(player, env, folder, timeline, 3, options.seconds, options.seek))
        finally:
            server.terminate()
            server.wait()
    print(f"{'':<28} {'CPU':>9} {'wake-ups':>10}   by thread (CPU %/wake-ups per s)")
    medians = {}
    for timeline, rounds in results.items():
        cpu, wakes, rows = sorted(rounds, key=lambda result: result[0])[len(rounds) // 2]
        medians[timeline] = (cpu, wakes)
        detail = ", ".join(f"{name} {row[0]:.2f} %/{row[1]:.0f}"
                           for name, row in sorted(rows.items())
                           if row[0] >= 0.005 or row[1] >= 0.5)
        label = f"{options.track}, timeline {'open' if timeline else 'closed'}"
        print(f"{label:<28} {cpu:7.2f} % {wakes:8.1f}/s   {detail}")
    print(f"open/closed: CPU {medians[True][0] / medians[False][0]:.2f}, "
          f"wake-ups {medians[True][1] / medians[False][1]:.2f} "
          f"(median of {options.rounds} alternated rounds of {options.seconds:g} s)")


if __name__ == "__main__":
    main()

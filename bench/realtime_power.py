#!/usr/bin/env python3
"""CPU and wake-ups of the player in real time, beside mpv in the same run.

Runs `vorlane-cli play` on the demo soundtrack (SDL's dummy driver, and the
null device) for a fixed time, playing a light track, a dense one, and paused;
then the window (vorlane-player, offscreen) with nothing playing; and mpv
playing the rendered WAV of the same tracks on the same SDL driver
(mpv --no-config --no-video --ao=sdl FILE.wav, SDL_AUDIODRIVER=dummy), for
the ratios (ours and mpv alternate, --rounds times; the median is shown).
For each it reports CPU % of one core and wake-ups per second
(voluntary + involuntary context switches of all threads, from /proc), and
the same for the process's own threads where SDL's audio thread is apart.

With --server pulseaudio it measures the whole stack on a real sound server
instead: a PulseAudio of its own (user mode, one null sink, its own runtime
folder), our play on SDL's pulseaudio driver against mpv --ao=pulse (when
installed) and paplay, each with the server's CPU and wake-ups added (the
server's threads are shown as "server:NAME").

usage: bench/realtime_power.py BUILD_FOLDER [--seconds N] [--light TRACK] [--dense TRACK]
                                            [--rounds N] [--server pulseaudio]
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time


def threads(pid):
    """Per thread: name, CPU nanoseconds, context switches."""
    found = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            cpu = int((task / "schedstat").read_text().split()[0])
            switches = 0
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(line.split()[1])
            found[task.name] = (name, cpu, switches)
        except (FileNotFoundError, ProcessLookupError):
            pass
    return found


def measure(process, settle, seconds, also=()):
    """CPU % of a core and wake-ups/s over seconds, after settle seconds, by thread;
    also: (prefix, pid) of other processes counted with it (a sound server)."""
    time.sleep(settle)
    if process.poll() is not None:
        sys.exit(f"{process.args[0]} ended early with {process.returncode}")
    watched = [("", process.pid)] + list(also)
    before = [threads(pid) for _, pid in watched]
    start = time.monotonic()
    time.sleep(seconds)
    after = [threads(pid) for _, pid in watched]
    wall = time.monotonic() - start
    rows = {}
    for (prefix, _), was, now in zip(watched, before, after):
        for tid, (name, cpu, switches) in now.items():
            _, cpu0, switches0 = was.get(tid, (name, 0, 0))
            total = rows.setdefault(prefix + name, [0.0, 0.0])
            total[0] += (cpu - cpu0) / 1e9 / wall * 100
            total[1] += (switches - switches0) / wall
    return rows


def run(args, env, folder, settle, seconds, keys=b"", also=()):
    """One measurement: total CPU %, total wake-ups/s, and the rows by thread."""
    environment = dict(os.environ, **env)
    process = subprocess.Popen(args, cwd=folder, env=environment, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if keys:
            time.sleep(0.5)
            process.stdin.write(keys)
            process.stdin.flush()
        rows = measure(process, settle, seconds, also)
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return (sum(row[0] for row in rows.values()), sum(row[1] for row in rows.values()), rows)


def show(label, result):
    cpu, wakes, rows = result
    detail = ", ".join(f"{name} {row[0]:.2f} %/{row[1]:.0f}" for name, row in sorted(rows.items())
                       if row[0] >= 0.005 or row[1] >= 0.5)
    print(f"{label:<34} {cpu:7.2f} % {wakes:8.1f}/s   {detail}", flush=True)


def median_run(rounds):
    """The round with the median CPU (wake-ups are steady, CPU is what varies)."""
    return sorted(rounds, key=lambda result: result[0])[len(rounds) // 2]


class PulseServer:
    """A PulseAudio server of the benchmark's own with one null sink."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder) / "pulse"
        (self.folder / "home/.config/pulse").mkdir(parents=True)
        (self.folder / "run").mkdir()
        (self.folder / "home/.config/pulse/client.conf").write_text("autospawn = no\n")
        self.env = {"XDG_RUNTIME_DIR": str(self.folder / "run"),
                    "HOME": str(self.folder / "home"),
                    "PULSE_RUNTIME_PATH": str(self.folder / "run/pulse")}
        # -D returns once the server is ready.
        subprocess.run(["pulseaudio", "-D", "-n", "--exit-idle-time=-1", "--disallow-exit",
                        "--use-pid-file=yes", "-L",
                        "module-native-protocol-unix auth-anonymous=1", "-L",
                        "module-null-sink sink_name=out"],
                       env=dict(os.environ, **self.env), check=True)
        self.pid = int((self.folder / "run/pulse/pid").read_text())

    def stop(self):
        os.kill(self.pid, 15)


def sink_latencies(cli, archive, track, env, folder):
    """PLAY to first sound and PAUSE to silence at the sink's monitor, in ms
    (the recorder's own 10 ms fragments included)."""
    recorder = subprocess.Popen(["parec", "--latency-msec=10", "-d", "out.monitor", "--raw",
                                 "--format=s16le", "--rate=44100", "--channels=2"],
                                env=dict(os.environ, **env), stdout=subprocess.PIPE)
    play = None
    try:
        recorder.stdout.read(4 * 4410)  # recording
        started = time.monotonic()
        play = subprocess.Popen([cli, "play", archive, track, "--seed", "1"], cwd=folder,
                                env=dict(os.environ, **env), stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def until(sounding):
            while True:
                chunk = recorder.stdout.read(4 * 441)
                if any(chunk) == sounding:
                    return time.monotonic()

        first_sound = until(True) - started
        time.sleep(1)
        until(True)
        paused = time.monotonic()
        play.stdin.write(b" ")
        play.stdin.flush()
        silence = until(False) - paused
        return first_sound * 1000, silence * 1000
    finally:
        if play:
            play.terminate()
            play.wait()
        recorder.terminate()
        recorder.wait()


def main_server(options, cli, folder, archive):
    """Ours, mpv's and paplay's, each with the server's share."""
    server = PulseServer(folder)
    try:
        env = dict(server.env, SDL_AUDIODRIVER="pulseaudio")
        also = [("server:", server.pid)]
        mpv = shutil.which("mpv")
        print(f"{'':<34} {'CPU':>9} {'wake-ups':>10}   by thread (CPU %/wake-ups per s)")
        for track in (options.light, options.dense):
            wav = os.path.join(folder, f"{track}.wav")
            subprocess.run([cli, "render", archive, track, "-o", wav, "--seed", "1",
                            "--seconds", str(options.seconds + 10)], check=True,
                           stdout=subprocess.DEVNULL)
            others = {"paplay": ["paplay", wav]}
            if mpv:
                others["mpv"] = [mpv, "--no-config", "--no-video", "--really-quiet",
                                 "--ao=pulse", wav]
            results = {"play": []}
            for _ in range(options.rounds):
                results["play"].append(run([cli, "play", archive, track, "--seed", "1"], env,
                                           folder, 2, options.seconds, also=also))
                for name, args in others.items():
                    results.setdefault(name, []).append(
                        run(args, env, folder, 2, options.seconds, also=also))
            for name, rounds in results.items():
                show(f"{name} {track} + server", median_run(rounds))
        # Loading the archive is in the first figure: the CLI loads it before PLAY.
        starts, pauses = zip(*(sink_latencies(cli, archive, options.dense, env, folder)
                               for _ in range(options.rounds)))
        print(f"start of play to first sound at the sink: {sorted(starts)} ms; "
              f"PAUSE to silence at the sink: {sorted(pauses)} ms")
    finally:
        server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--light", default="TO_2A")
    parser.add_argument("--dense", default="TO_1A_Full")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--server", choices=["pulseaudio"])
    options = parser.parse_args()
    build = pathlib.Path(options.build).resolve()
    cli = build / "cli" / "vorlane-cli"
    window = build / "app" / "vorlane-player"
    mpv = shutil.which("mpv")
    dummy = {"SDL_AUDIODRIVER": "dummy"}

    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([build / "tools" / "make_demo_archive", folder], check=True,
                       stdout=subprocess.DEVNULL)
        archive = os.path.join(folder, "sound.vlb")
        if options.server:
            main_server(options, cli, folder, archive)
            return
        print(f"{'':<34} {'CPU':>9} {'wake-ups':>10}   by thread (CPU %/wake-ups per s)")
        for track in (options.light, options.dense):
            play = [cli, "play", archive, track, "--seed", "1"]
            ours, theirs = [], []
            if mpv:
                wav = os.path.join(folder, f"{track}.wav")
                subprocess.run([cli, "render", archive, track, "-o", wav, "--seed", "1",
                                "--seconds", str(options.seconds + 10)], check=True,
                               stdout=subprocess.DEVNULL)
                mpv_args = [mpv, "--no-config", "--no-video", "--really-quiet", "--ao=sdl", wav]
            # Alternated, so that what else the machine does weighs on both alike.
            for _ in range(options.rounds):
                ours.append(run(play, dummy, folder, 2, options.seconds))
                if mpv:
                    theirs.append(run(mpv_args, dummy, folder, 2, options.seconds))
            show(f"play {track} (SDL dummy)", median_run(ours))
            if mpv:
                show(f"mpv {track}.wav (SDL dummy)", median_run(theirs))
                print(f"{'':<34} ours/mpv: CPU {median_run(ours)[0] / median_run(theirs)[0]:.2f}, "
                      f"wake-ups {median_run(ours)[1] / median_run(theirs)[1]:.2f}"
                      f" (median of {options.rounds} alternated runs)")
        show(f"play {options.dense} (null device)",
             run([cli, "play", archive, options.dense, "--seed", "1"],
                 {"SDL_AUDIODRIVER": "none"}, folder, 2, options.seconds))
        show(f"play {options.dense} paused (SDL dummy)",
             run([cli, "play", archive, options.dense, "--seed", "1"], dummy, folder, 3,
                 options.seconds, keys=b" "))
        if mpv:
            show("mpv paused (SDL dummy)",
                 run([mpv, "--no-config", "--no-video", "--really-quiet", "--ao=sdl", "--pause",
                      os.path.join(folder, f"{options.dense}.wav")], dummy, folder, 2,
                     options.seconds))
        if window.exists():
            show("window idle (offscreen, SDL dummy)",
                 run([window], dict(dummy, QT_QPA_PLATFORM="offscreen"), folder, 4,
                     options.seconds))


if __name__ == "__main__":
    main()

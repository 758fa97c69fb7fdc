#!/usr/bin/env python3
"""The window through a real sound server: how long it takes to exit on
SIGTERM, and how soon a volume change reaches the sink.

Starts a PulseAudio of its own (user mode, one null sink, its own runtime
folder) and, on a session bus of its own, vorlane-player (offscreen, the
default output: libpulse) on the full demo archive.
- Exit: once idle, and once playing (PLAY through the media-player interface,
  until the sink's monitor hears sound); then SIGTERM, and the time until the
  process has ended. The goal is 0.5 s.
- Volume: playing at 100 %, the media-player interface sets 1 %; the time
  until a 10 ms piece of the sink's monitor peaks below 5 % of what it did
  before. The goal is 100 ms.
Each --rounds times.

usage: bench/window_at_sink.py BUILD_FOLDER [--rounds N]
"""

import argparse
import array
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time

from realtime_power import PulseServer

MPRIS = "org.mpris.MediaPlayer2.vorlane"


def bus(*args):
    return subprocess.run(["dbus-send", "--session", "--print-reply", *args],
                          capture_output=True, text=True)


def wait_for_player(window):
    while "true" not in bus("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", f"string:{MPRIS}").stdout:
        if window.poll() is not None:
            sys.exit(f"vorlane-player ended early with {window.returncode}")
        time.sleep(0.05)


def set_volume(value):
    bus(f"--dest={MPRIS}", "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Set",
        "string:org.mpris.MediaPlayer2.Player", "string:Volume", f"variant:double:{value}")


def peak(recorder):
    """The peak of the recording's next 10 ms."""
    return max(map(abs, array.array("h", recorder.stdout.read(4 * 441))))


def with_window(program, archive, env, folder, playing, measure):
    """What measure(window, recorder) gives, the window started (and playing)."""
    recorder = subprocess.Popen(["parec", "--latency-msec=5", "-d", "out.monitor", "--raw",
                                 "--format=s16le", "--rate=44100", "--channels=2"],
                                env=env, stdout=subprocess.PIPE)
    window = subprocess.Popen([program, archive], cwd=folder, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_player(window)
        if playing:
            set_volume(1)  # the last round may have left it low
            bus(f"--dest={MPRIS}", "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player.Play")
            while not any(recorder.stdout.read(4 * 441)):
                pass
        return measure(window, recorder)
    finally:
        if window.poll() is None:
            window.kill()
            window.wait()
        recorder.terminate()
        recorder.wait()


def exit_time(window, recorder):
    """Seconds from SIGTERM to the window's end."""
    time.sleep(1)  # well into the take
    started = time.monotonic()
    window.send_signal(signal.SIGTERM)
    window.wait()  # a blocking wait: with a timeout Python polls every 50 ms
    return time.monotonic() - started


def volume_time(window, recorder):
    """Seconds from setting 1 % to the sink's peak below 5 % of what it was."""
    loud = 0
    until = time.monotonic() + 1.5
    while time.monotonic() < until:
        loud = max(loud, peak(recorder))
    started = time.monotonic()
    set_volume(0.01)
    while peak(recorder) >= loud * 0.05:
        pass
    return time.monotonic() - started


def report(label, seconds, goal):
    times = sorted(t * 1000 for t in seconds)
    print(f"{label:<26} median {times[len(times) // 2]:6.0f} ms "
          f"(all: {', '.join(f'{t:.0f}' for t in times)}; goal {goal} ms)", flush=True)


def main():
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()
    build = pathlib.Path(options.build).resolve()
    program = str(build / "app/vorlane-player")
    archive = str(build / "demo/sound.vlb")  # its first track, which PLAY starts
    with tempfile.TemporaryDirectory() as folder:
        server = PulseServer(folder)
        try:
            env = dict(os.environ, **server.env, SDL_AUDIODRIVER="pulseaudio",
                       QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=f"{folder}/config",
                       XDG_DATA_HOME=f"{folder}/data")
            for playing in (False, True):
                report(f"SIGTERM to exit, {'playing' if playing else 'idle'}",
                       [with_window(program, archive, env, folder, playing, exit_time)
                        for _ in range(options.rounds)], 500)
            report("volume to the sink",
                   [with_window(program, archive, env, folder, True, volume_time)
                    for _ in range(options.rounds)], 100)
        finally:
            server.stop()


if __name__ == "__main__":
    main()

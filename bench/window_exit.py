#!/usr/bin/env python3
"""How long the window takes to exit on SIGTERM through a real sound server.

Starts a PulseAudio of its own (user mode, one null sink, its own runtime
folder) and, on a session bus of its own, vorlane-player (offscreen, SDL's
pulseaudio driver) on the full demo archive: once idle, and once playing (PLAY
through the media-player interface, until the sink's monitor hears sound).
Then SIGTERM, and the time until the process has ended, --rounds times.
The goal is 0.5 s.

usage: bench/window_exit.py BUILD_FOLDER [--rounds N]
"""

import argparse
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


def exit_time(program, archive, env, folder, playing):
    """Seconds from SIGTERM to the window's end."""
    recorder = subprocess.Popen(["parec", "--latency-msec=10", "-d", "out.monitor", "--raw",
                                 "--format=s16le", "--rate=44100", "--channels=2"],
                                env=env, stdout=subprocess.PIPE)
    window = subprocess.Popen([program, archive], cwd=folder, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_player(window)
        if playing:
            bus(f"--dest={MPRIS}", "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player.Play")
            while not any(recorder.stdout.read(4 * 441)):
                pass
            time.sleep(1)  # well into the take
        started = time.monotonic()
        window.send_signal(signal.SIGTERM)
        window.wait()  # a blocking wait: with a timeout Python polls every 50 ms
        return time.monotonic() - started
    finally:
        if window.poll() is None:
            window.kill()
            window.wait()
        recorder.terminate()
        recorder.wait()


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
                times = sorted(exit_time(program, archive, env, folder, playing) * 1000
                               for _ in range(options.rounds))
                label = "playing" if playing else "idle"
                print(f"SIGTERM to exit, {label:<8} median {times[len(times) // 2]:6.0f} ms "
                      f"(all: {', '.join(f'{t:.0f}' for t in times)}; goal 500 ms)", flush=True)
        finally:
            server.stop()


if __name__ == "__main__":
    main()

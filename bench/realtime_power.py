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

With --server it measures the whole stack on a real sound server instead, of
its own (user mode, one null sink "out", its own runtime folder, no system
services): "pulseaudio", or "pipewire" (PipeWire, WirePlumber and
pipewire-pulse at 44.1 kHz, on a session bus of their own). Our play (through
libpulse; on PipeWire also through SDL_AUDIODRIVER=pipewire) against mpv
(--ao=pulse; on PipeWire also --ao=pipewire) and paplay, each with the
server's CPU and wake-ups added (its threads shown as "server:NAME") and
apart; then PLAY to first sound and PAUSE to silence at the sink's monitor,
and, the server killed while play plays and started again, its return to
sound at the sink.

With --server and --load it counts dropouts instead: the dense track played
for --load-seconds under a mixed load (stress-ng: CPU, memory, cache and
context-switch hogs), the sink's monitor recorded and compared with the
offline render, gap by gap, for play and paplay; with the underrun lines
play printed.

Measured on a 15-core KVM guest (SDL dummy, --seconds 8, medians; mpv's
figure moves with the machine's load, so the ratio is the figure to read):
before (2048-frame pulls) TO_2A 0.50-0.57 % against mpv 0.80-0.94 %
(0.60-0.63x), TO_1A_Full 0.39-0.43 % against 0.89 % (0.44-0.48x); after
(8192-frame pulls, idle machine, 3 rounds) TO_2A 0.43 % against 0.91 % (0.47x),
TO_1A_Full 0.40 % against 1.07 % (0.38x), 43 wake-ups/s as before. The offline
render of the same frames costs 2.1 ms (TO_2A) and 1.2 ms (TO_1A_Full) a
second: most of the rest is a wake-up every 46 ms on a cold CPU. Tried and
taken out: the render thread on its own timer instead of the callback's
wake-up (SDL's thread 0.11 -> 0.06 %): under a full CPU load it woke too late
and the device ran dry. On PulseAudio (--server pulseaudio, 8192-frame pulls):
TO_2A 0.79 % with the server's 0.35 % against mpv's 1.60 % with 0.31 %
(0.49x), TO_1A_Full 0.77 % (0.29 %) against 1.40 % (0.28 %) (0.55x); before
0.81-0.86 % against 1.59-1.77 %. PAUSE to silence at the sink 11 ms.

usage: bench/realtime_power.py BUILD_FOLDER [--seconds N] [--light TRACK] [--dense TRACK]
                                            [--rounds N] [--server pulseaudio|pipewire]
                                            [--load] [--load-seconds N]
"""

import argparse
import contextlib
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


@contextlib.contextmanager
def ended_after(process):
    """The process, terminated (killed if it lingers) when the block ends."""
    try:
        yield process
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def totals(rows):
    """Total CPU %, total wake-ups/s, and the rows by thread."""
    return (sum(row[0] for row in rows.values()), sum(row[1] for row in rows.values()), rows)


def run(args, env, folder, settle, seconds, keys=b"", also=()):
    """One measurement of a program that keys on stdin start."""
    environment = dict(os.environ, **env)
    process = subprocess.Popen(args, cwd=folder, env=environment, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with ended_after(process):
        if keys:
            time.sleep(0.5)
            process.stdin.write(keys)
            process.stdin.flush()
        return totals(measure(process, settle, seconds, also))


def show(label, result):
    cpu, wakes, rows = result
    detail = ", ".join(f"{name} {row[0]:.2f} %/{row[1]:.0f}" for name, row in sorted(rows.items())
                       if row[0] >= 0.005 or row[1] >= 0.5)
    print(f"{label:<34} {cpu:7.2f} % {wakes:8.1f}/s   {detail}", flush=True)


def median_run(rounds):
    """The round with the median CPU (wake-ups are steady, CPU is what varies)."""
    return sorted(rounds, key=lambda result: result[0])[len(rounds) // 2]


def wait_for(check, limit=10.0):
    """Polls check() until it holds (a server coming up); fails after limit seconds."""
    deadline = time.monotonic() + limit
    while not check():
        if time.monotonic() > deadline:
            sys.exit("the sound server did not come up")
        time.sleep(0.05)


class SoundServer:
    """A sound server of the benchmark's own (user mode, its own runtime
    folder, no system services) with one null sink "out", the default."""

    def __init__(self, folder):
        self.folder = pathlib.Path(folder) / self.kind
        (self.folder / "home/.config/pulse").mkdir(parents=True)
        (self.folder / "run").mkdir()
        (self.folder / "home/.config/pulse/client.conf").write_text("autospawn = no\n")
        self.env = {"XDG_RUNTIME_DIR": str(self.folder / "run"),
                    "HOME": str(self.folder / "home"),
                    "PULSE_RUNTIME_PATH": str(self.folder / "run/pulse")}
        self.start()

    def answers(self):
        return subprocess.run(["pactl", "info"], env=dict(os.environ, **self.env),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def has_sink(self):
        listed = subprocess.run(["pactl", "list", "short", "sinks"], capture_output=True,
                                text=True, env=dict(os.environ, **self.env)).stdout
        return "\tout\t" in listed


class PulseServer(SoundServer):
    kind = "pulseaudio"

    def start(self):
        # -D returns once the server is ready.
        subprocess.run(["pulseaudio", "-D", "-n", "--exit-idle-time=-1", "--disallow-exit",
                        "--use-pid-file=yes", "--log-target=file:" + str(self.folder / "log"),
                        "-L", "module-native-protocol-unix auth-anonymous=1", "-L",
                        "module-null-sink sink_name=out"],
                       env=dict(os.environ, **self.env), check=True)
        self.pids = [("server:", int((self.folder / "run/pulse/pid").read_text()))]

    def stop(self, signal=15):
        os.kill(self.pids[0][1], signal)
        (self.folder / "run/pulse/pid").unlink(missing_ok=True)
        wait_for(lambda: not self.answers())


class PipeWireServer(SoundServer):
    """PipeWire with WirePlumber and pipewire-pulse, at 44.1 kHz (so that the
    sink gets our frames unchanged), on a session bus of its own."""
    kind = "pipewire"

    def start(self):
        conf = self.folder / "home/.config/pipewire/pipewire.conf.d"
        conf.mkdir(parents=True, exist_ok=True)
        (conf / "rate.conf").write_text(
            "context.properties = {\n    default.clock.rate = 44100\n"
            "    default.clock.allowed-rates = [ 44100 ]\n}\n")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + str(self.folder / "run/bus")
        env = dict(os.environ, **self.env)
        log = open(self.folder / "log", "ab")
        self.processes = [subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--address",
                                            self.env["DBUS_SESSION_BUS_ADDRESS"]],
                                           env=env, stdout=log, stderr=log)]
        wait_for(lambda: (self.folder / "run/bus").exists())
        for name in ("pipewire", "wireplumber", "pipewire-pulse"):
            self.processes.append(subprocess.Popen([name], env=env, stdout=log, stderr=log))
        wait_for(self.answers)
        subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=out"], env=env,
                       check=True, stdout=subprocess.DEVNULL)
        wait_for(self.has_sink)
        self.pids = [(f"server:{process.args[0]}:", process.pid) for process in self.processes[1:]]

    def stop(self, signal=15):
        for process in reversed(self.processes):
            process.send_signal(signal)
            process.wait()
        (self.folder / "run/bus").unlink(missing_ok=True)


def recorder(env, wait=True):
    """The sink's monitor, raw, returned once it records (if wait)."""
    process = subprocess.Popen(["parec", "--latency-msec=10", "-d", "out.monitor", "--raw",
                                "--format=s16le", "--rate=44100", "--channels=2"],
                               env=dict(os.environ, **env), stdout=subprocess.PIPE)
    if wait:
        process.stdout.read(4 * 441)
    return process


def until(record, sounding):
    """Reads the monitor in 10 ms pieces until one sounds (or is all silence)."""
    while True:
        chunk = record.stdout.read(4 * 441)
        if not chunk:
            sys.exit("the recorder ended")
        if any(chunk) == sounding:
            return time.monotonic()


def sink_latencies(cli, archive, track, env, folder):
    """PLAY to first sound, PAUSE to silence and, 0.3 s later, PLAY again to
    sound at the sink's monitor, in ms (the recorder's own 10 ms fragments
    included)."""
    record = recorder(env)
    play = None
    try:
        started = time.monotonic()
        play = subprocess.Popen([cli, "play", archive, track, "--seed", "1"], cwd=folder,
                                env=dict(os.environ, **env), stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        first_sound = until(record, True) - started
        time.sleep(1)
        until(record, True)
        paused = time.monotonic()
        play.stdin.write(b" ")
        play.stdin.flush()
        silence = until(record, False) - paused
        time.sleep(0.3)
        resumed = time.monotonic()
        play.stdin.write(b" ")
        play.stdin.flush()
        sound_again = until(record, True) - resumed
        return first_sound * 1000, silence * 1000, sound_again * 1000
    finally:
        if play:
            play.terminate()
            play.wait()
        record.terminate()
        record.wait()


def back_after_restart(server, cli, archive, track, env, folder):
    """The server killed while play plays and started again: ms from its
    return (answering, its sink there) to play saying it plays on it again,
    and to sound at the sink again."""
    record = recorder(env)
    play = subprocess.Popen([cli, "play", archive, track, "--seed", "1"], cwd=folder,
                            env=dict(os.environ, **env), stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        until(record, True)
        time.sleep(1)  # playing for a while, not starting
        server.stop(9)
        record.wait()
        server.start()
        back = time.monotonic()
        record = recorder(env, wait=False)
        for line in play.stderr:
            if b"playing on" in line:
                break
        reopened = time.monotonic()
        return (reopened - back) * 1000, (until(record, True) - back) * 1000
    finally:
        play.terminate()
        play.wait()
        record.terminate()
        record.wait()


def players(server, cli, archive, track, wav):
    """What plays the track on this server: name, command, extra environment."""
    mpv = shutil.which("mpv")
    ours = [cli, "play", archive, track, "--seed", "1"]
    found = [("play", ours, {})]
    if server.kind == "pipewire":
        found.append(("play SDL pipewire", ours, {"SDL_AUDIODRIVER": "pipewire"}))
    if mpv:
        mpv_args = [mpv, "--no-config", "--no-video", "--really-quiet"]
        found.append(("mpv pulse", mpv_args + ["--ao=pulse", wav], {}))
        if server.kind == "pipewire":
            found.append(("mpv pipewire", mpv_args + ["--ao=pipewire", wav], {}))
    found.append(("paplay", ["paplay", wav], {}))
    return found


def from_first_sound(data):
    """From the first frame that is not silent."""
    quiet = len(data) - len(data.lstrip(b"\0"))
    return data[quiet - quiet % 4:]


def find_frame(haystack, needle, start):
    """Where needle begins in haystack at a whole frame from start on; -1 if nowhere."""
    at = haystack.find(needle, start)
    while at >= 0 and (at - start) % 4:
        at = haystack.find(needle, at + 1)
    return at


def dropouts(heard, reference):
    """Gaps in what the sink heard against the offline render: for each, the
    frames of silence put in (positive) or of the render left out (negative);
    and the frames compared."""
    piece = 4 * 441
    # A PulseAudio monitor misses the start of a stream (the sink rewinds for
    # it after the monitor had its silence): compared from 0.2 s on.
    heard = from_first_sound(heard)[4 * 8820:]
    j = find_frame(reference, heard[:piece], 0)
    if j < 0:
        return [None], 0
    i = 0
    gaps = []
    while i + piece <= len(heard) and j + piece <= len(reference):
        if heard[i:i + piece] == reference[j:j + piece]:
            i, j = i + piece, j + piece
            continue
        while heard[i:i + 4] == reference[j:j + 4]:
            i, j = i + 4, j + 4
        # Delayed: the render goes on further on in what was heard.
        at = find_frame(heard, reference[j:j + piece], i)
        if at >= 0:
            gaps.append((at - i) // 4)
            i = at
            continue
        # Dropped: what was heard next is further on in the render.
        at = find_frame(reference, heard[i:i + piece], j)
        if at < 0:
            gaps.append(None)  # heard what the render never had
            break
        gaps.append(-(at - j) // 4)
        j = at
    return gaps, i // 4


def load_run(name, args, env, folder, seconds, reference):
    """Plays under a mixed load (CPU, memory, cache and context-switch hogs),
    recording the sink; the gaps, the frames compared and what the player said."""
    hogs = subprocess.Popen(["stress-ng", "--quiet", "--cpu", str(os.cpu_count()), "--vm", "2",
                             "--vm-bytes", "512M", "--cache", "2", "--switch", "4",
                             "--timeout", str(int(seconds) + 10)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Ahead of the hogs, with room: a recorder that falls behind loses frames
    # that the sink did play.
    record = subprocess.Popen(["nice", "-n", "-15", "parec", "--latency-msec=100", "-d",
                               "out.monitor", "--raw", "--format=s16le", "--rate=44100",
                               "--channels=2"],
                              env=dict(os.environ, **env), stdout=subprocess.PIPE)
    time.sleep(2)  # the hogs at work
    player = subprocess.Popen(args, cwd=folder, env=dict(os.environ, **env),
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    heard = bytearray()
    try:
        wanted = int(4 * 44100 * (seconds + 2))
        while len(heard) < wanted:
            chunk = record.stdout.read(4 * 4410)
            if not chunk:
                break
            heard += chunk
    finally:
        player.terminate()
        said = player.communicate()[1].decode(errors="replace")
        record.terminate()
        record.wait()
        hogs.terminate()
        hogs.wait()
    gaps, frames = dropouts(bytes(heard), reference)
    told = said.count("ran dry")
    # Silence put in is the player's gap; frames left out are lost on the
    # server's or the recorder's side (the player's stream waits, it never skips).
    shown = ", ".join("?" if gap is None else f"{gap / 44.1:+.1f} ms" for gap in gaps)
    silences = sum(1 for gap in gaps if gap is not None and gap > 0)
    print(f"{name:<22} {silences:3d} gaps of silence, {len(gaps) - silences} of frames left out,"
          f" over {frames / 44100:5.1f} s [{shown}]; said {told} underrun line(s)", flush=True)
    return len(gaps)


def main_load(options, server, cli, folder, archive):
    """Dropouts at the sink while the machine is loaded."""
    track = options.dense
    wav = os.path.join(folder, f"{track}-load.wav")
    subprocess.run([cli, "render", archive, track, "-o", wav, "--seed", "1", "--seconds",
                    str(options.load_seconds + 10)], check=True, stdout=subprocess.DEVNULL)
    data = pathlib.Path(wav).read_bytes()
    reference = data[data.find(b"data") + 8:]
    print(f"{track}, {options.load_seconds:.0f} s under stress-ng (cpu x{os.cpu_count()}, "
          f"vm x2 512M, cache x2, switch x4), {options.rounds} rounds:")
    for _ in range(options.rounds):
        for name, args, extra in players(server, cli, archive, track, wav):
            if name.startswith("mpv"):
                continue
            load_run(name, args, dict(server.env, **extra), folder, options.load_seconds,
                     reference)


def main_server(options, cli, folder, archive):
    """Ours, mpv's and paplay's, each with the server's share."""
    server = {"pulseaudio": PulseServer, "pipewire": PipeWireServer}[options.server](folder)
    try:
        if options.load:
            main_load(options, server, cli, folder, archive)
            return
        print(f"{'':<40} {'CPU':>9} {'wake-ups':>10}   by thread (CPU %/wake-ups per s)")
        for track in (options.light, options.dense):
            wav = os.path.join(folder, f"{track}.wav")
            subprocess.run([cli, "render", archive, track, "-o", wav, "--seed", "1",
                            "--seconds", str(options.seconds + 10)], check=True,
                           stdout=subprocess.DEVNULL)
            results = {}
            # Alternated, so that what else the machine does weighs on all alike.
            for _ in range(options.rounds):
                for name, args, extra in players(server, cli, archive, track, wav):
                    results.setdefault(name, []).append(
                        run(args, dict(server.env, **extra), folder, 2, options.seconds,
                            also=server.pids))
            for name, rounds in results.items():
                result = median_run(rounds)
                server_cpu = sum(row[0] for key, row in result[2].items()
                                 if key.startswith("server:"))
                server_wakes = sum(row[1] for key, row in result[2].items()
                                   if key.startswith("server:"))
                show(f"{name} {track} + server", result)
                print(f"{'':<40} of which the server: {server_cpu:.2f} % {server_wakes:.1f}/s")
        for name, extra in (("play", {}), ("play SDL pipewire", {"SDL_AUDIODRIVER": "pipewire"})):
            if name != "play" and server.kind != "pipewire":
                continue
            env = dict(server.env, **extra)
            # Loading the archive is in the first figure: the CLI loads it before PLAY.
            starts, pauses, resumes = zip(*(sink_latencies(cli, archive, options.dense, env,
                                                           folder)
                                            for _ in range(options.rounds)))
            print(f"{name}: start of play to first sound at the sink: "
                  f"{[round(ms) for ms in sorted(starts)]} ms; "
                  f"PAUSE to silence: {[round(ms) for ms in sorted(pauses)]} ms; "
                  f"resume to sound: {[round(ms) for ms in sorted(resumes)]} ms")
            reopens, sounds = zip(*(back_after_restart(server, cli, archive, options.dense, env,
                                                       folder) for _ in range(options.rounds)))
            print(f"{name}: server back to play reopened: {[round(ms) for ms in sorted(reopens)]}"
                  f" ms; to sound at the sink: {[round(ms) for ms in sorted(sounds)]} ms")
    finally:
        server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--light", default="TO_2A")
    parser.add_argument("--dense", default="TO_1A_Full")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--server", choices=["pulseaudio", "pipewire"])
    parser.add_argument("--load", action="store_true")
    parser.add_argument("--load-seconds", type=float, default=60)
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

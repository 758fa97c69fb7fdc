#include "archive/IniFile.h"
#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/MixOptions.h"
#include "cli/PlayDevice.h"
#include "cli/SoundtrackSession.h"
#include "cli/TrackRunner.h"
#include "player/QuitSignals.h"
#include "player/TakeFile.h"
#include "sound/Level.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>

namespace vorlane::cli {
namespace {

// Single keys from stdin: a terminal is put in non-canonical mode without echo
// while this exists; from a pipe keys are read as they come, until its end.
class Keyboard {
public:
    Keyboard() : terminal_(::isatty(STDIN_FILENO) == 1) {
        if (terminal_ && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios raw = saved_;
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            restore_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
    }
    ~Keyboard() {
        if (restore_) {
            ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        }
    }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Waits for a key, until one of the wake files is readable, or until the
    // timeout (none when negative).
    std::optional<char> Poll(int timeoutMs, std::array<int, 2> wakeFds) {
        std::array<pollfd, 3> wait{{{open_ ? STDIN_FILENO : -1, POLLIN, 0},
                                    {wakeFds[0], POLLIN, 0},
                                    {wakeFds[1], POLLIN, 0}}};
        const pollfd& input = wait[0];
        if (::poll(wait.data(), wait.size(), timeoutMs) <= 0 || (input.revents & POLLIN) == 0) {
            open_ = open_ && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
            return std::nullopt;
        }
        char key = 0;
        if (::read(STDIN_FILENO, &key, 1) != 1) {
            open_ = false;
            return std::nullopt;
        }
        return key;
    }

private:
    bool terminal_;
    bool restore_ = false;
    bool open_ = true;
    termios saved_{};
};

// The now-playing line: rewritten in place on a terminal, one line per start
// otherwise.
class NowPlaying {
public:
    NowPlaying(std::ostream& out, const std::string& mix)
        : out_(out), live_(&out == &std::cout && ::isatty(STDOUT_FILENO) == 1),
          mix_(mix.empty() ? "" : " [" + mix + "]") {}
    void Started(std::string_view track, std::size_t index, std::size_t count) {
        track_ = track;
        position_ = std::to_string(index + 1) + "/" + std::to_string(count);
        if (!live_) {
            out_ << "playing " << track_ << " (" << position_ << ")" << mix_ << "\n" << std::flush;
        }
    }
    // How long the line stands as it is, in ms (-1: until something happens).
    int Unchanged(std::uint64_t frames, bool paused) const {
        if (!live_ || paused) {
            return -1;
        }
        const auto toNextSecond = audio::kOutputRate - frames % audio::kOutputRate;
        return static_cast<int>(toNextSecond * 1000 / audio::kOutputRate) + 1;
    }
    void Show(std::uint64_t frames, bool paused) {
        if (!live_) {
            return;
        }
        const auto seconds = frames / audio::kOutputRate;
        out_ << "\r> " << track_ << " (" << position_ << ") " << seconds / 60 << ':' << std::setw(2)
             << std::setfill('0') << seconds % 60 << std::setfill(' ') << (paused ? " paused" : "")
             << mix_ << DeviceReports::StatusSuffix()
             << "  [space] pause  [n] next  [,/.] -/+10 s  [q] quit\x1b[K" << std::flush;
    }
    void Done() {
        if (live_) {
            out_ << '\n';
        }
    }

private:
    std::ostream& out_;
    bool live_;
    std::string track_;
    std::string position_;
    std::string mix_;
};

// How far the seek keys jump.
constexpr std::uint64_t kSeekStep = std::uint64_t{10} * audio::kOutputRate;

// , and . seek back and on by a step (back no further than the take's start).
void SeekByKey(TrackRunner& runner, char key) {
    auto& transport = runner.Transport();
    const auto at = transport.Position();
    transport.Seek(key == ',' ? at - std::min(at, kSeekStep) : at + kSeekStep);
}

int RunPlay(Invocation& call) {
    auto& args = call.args;
    const auto devices = TakeDeviceOptions(args);
    const auto options = TakeTrackOptions(args);
    const auto start = TakeValue(args, "--start");
    const auto startFrame = start ? static_cast<std::uint64_t>(std::llround(
                                        ParseSeconds("--start", *start) * audio::kOutputRate))
                                  : 0;
    const auto saveTake = TakeValue(args, "--save-take");
    RejectOptions(args);
    if (ApplyDeviceOptions(devices, call.out)) {
        return 0;
    }
    if (args.empty()) {
        throw UsageError("expected an ARCHIVE");
    }
    const DeviceReports deviceReports(call.err);
    SoundtrackSession session(args[0], call, "play", audio::kDeviceDefault);
    auto tracks = ResolveTracks(*session.player, {args.begin() + 1, args.end()},
                                ReadTrackList(TrackListOf(options)));
    if (tracks.empty()) {
        throw std::runtime_error("the archive names no track");
    }
    ApplyMixOptions(*session.player, tracks, options);
    SeedRandom(options.seed.value_or(
        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count())));
    const AutoAdvanceScope autoAdvance(options.autoAdvance);

    TrackRunner runner(*session.player, std::move(tracks),
                       static_cast<float>(PercentToLevel(options.volume)));
    NowPlaying line(call.out, DescribeMix(options));
    runner.OnStart = [&](std::size_t index) {
        line.Started(runner.Tracks()[index], index, runner.Tracks().size());
    };
    session.OnTrackEnded = [&runner] { runner.TrackEnded(); };

    // A signal ends the loop instead of the process, so that sound and terminal
    // are put back in order.
    QuitSignals signals;
    Keyboard keys;
    const auto shown = [&runner] { return runner.Transport().Position(); };
    // Each take goes to --save-take as it starts (a seek back starts it again).
    std::shared_ptr<const TakeTrace> saved;
    const std::string fingerprint = saveTake ? ArchiveFingerprint(args[0]) : "";
    const auto save = [&] {
        if (saveTake && runner.Playing() && runner.Transport().Trace() != saved) {
            WriteTakeFile(*saveTake, *runner.Transport().CurrentTake(), fingerprint);
            saved = runner.Transport().Trace();
        }
    };
    runner.Start(0);
    if (startFrame > 0) {
        runner.Transport().Seek(startFrame);
    }
    save();
    while (runner.Playing() && signals.Received() == 0) {
        // Wakes for a key, a signal, work the sound side posts (a track's end)
        // or the next second on the line; nothing else.
        const auto key = keys.Poll(line.Unchanged(shown(), runner.Paused()),
                                   {signals.Fd(), session.mainThread.Fd()});
        if (key == 'q' || key == 'Q') {
            break;
        }
        if (key == ' ') {
            runner.TogglePause();
        } else if (key == 'n' || key == 'N') {
            runner.Next();
        } else if (key == ',' || key == '.') {
            SeekByKey(runner, *key);
        }
        session.mainThread.RunPending();
        save();
        line.Show(shown(), runner.Paused());
    }
    audio::FadeOutForQuit(); // what still sounds, so that stopping cuts nothing heard
    runner.Stop();
    session.OnTrackEnded = nullptr;
    line.Done();
    DeviceReports::SayDroppedInAll(call.err);
    if (const int signal = signals.Received(); signal != 0) {
        return QuitSignals::ExitStatus(signal);
    }
    return session.Damaged() ? 1 : 0;
}

const CommandRegistration registration{{
    .name = "play",
    .usage = "play ARCHIVE [TRACK...] [--auto-advance] [--seed S] [--volume P] [--mute FAMILY]... "
             "[--solo FAMILY]... [--track-list FILE] [--start T] [--save-take FILE] "
             "[--device NAME] | play --list-devices",
    .summary = "plays tracks on the audio device (the null device when there is none): "
               "space pauses, n skips, , and . seek 10 s back and on, q quits",
    .run = RunPlay,
}};

} // namespace
} // namespace vorlane::cli

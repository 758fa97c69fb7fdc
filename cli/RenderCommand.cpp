/*
 * Renders an archive's tracks to WAV on the offline engine, or replays one take from a file.
 * RunRender settles options, session, tracks, mix and seed, then hands over to a Renderer, which
 * runs one take after another. Each track start comes back through the runner's OnStart, which
 * readies the output and adds a TrackResult; the sample blocks that follow are written out and
 * counted into that last result, so a start has to come before its samples. The summary is printed
 * from these results once Run has closed the output.
 */
#include "archive/IniFile.h"
#include "archive/TextHelpers.h"
#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/WavFileWriter.h"
#include "audio/output/WavHeader.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/MixOptions.h"
#include "cli/ProgressBar.h"
#include "cli/SoundtrackSession.h"
#include "cli/TraceFile.h"
#include "cli/TrackRunner.h"
#include "player/OfflineRender.h"
#include "player/TakeFile.h"
#include "sound/AutoAdvance.h"
#include "sound/Level.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace vorlane::cli {
namespace {

// Fixed, so that renders without --seed start from the same random state; play seeds from the
// clock instead.
constexpr std::uint32_t kDefaultSeed = 1;
// Without --seconds a track that never ends is cut at the offline cap.
constexpr double kSafetySeconds = static_cast<double>(kOfflineCapFrames) / audio::kOutputRate;

double Seconds(std::uint64_t frames) {
    return static_cast<double>(frames) / audio::kOutputRate;
}

// "-o -": the samples go to standard output.
constexpr std::string_view kStandardOutput = "-";

// A WAV stream: its length is not known when the header goes out, so the
// header gives the largest sizes, as streaming writers do.
class WavStream {
public:
    // The header goes out on construction, ahead of any samples.
    explicit WavStream(std::ostream& out) : out_(out) {
        const auto header = audio::WavHeader(2, audio::kOutputRate, 16, UINT32_MAX);
        Put(header.data(), header.size());
    }
    void Write(std::span<const std::int16_t> samples) { Put(samples.data(), samples.size_bytes()); }
    void Finish() {
        // Buffered bytes may fail only when they are flushed, so the stream is checked once more
        // here.
        out_.flush();
        Check();
    }

private:
    void Put(const void* data, std::size_t size) {
        out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        Check();
    }
    void Check() const {
        if (!out_) {
            throw std::runtime_error("cannot write to standard output");
        }
    }
    std::ostream& out_;
};

// Where the samples go: one WAV file for everything, one per track in a
// folder, or a stream on standard output.
class WavOutput {
public:
    // At most one of stream_ and file_ is set. With split only the folder is made here, so Write
    // needs a StartTrack first; the other two layouts can take samples at once.
    WavOutput(std::string out, bool split, std::ostream& stdOut)
        : out_(std::move(out)), split_(split) {
        if (split_) {
            std::filesystem::create_directories(out_);
        } else if (out_ == kStandardOutput) {
            stream_ = std::make_unique<WavStream>(stdOut);
            path_ = "-";
        } else {
            Open(out_);
        }
    }
    // Returns the file the track goes to.
    const std::string& StartTrack(std::string_view track) {
        // Only a folder changes files between tracks. The returned reference is to path_, which
        // the next Open overwrites, so a caller that keeps the name must copy it.
        if (split_) {
            Close();
            Open((std::filesystem::path(out_) / (FileNameOf(track) + ".wav")).string());
        }
        return path_;
    }
    void Write(std::span<const std::int16_t> samples) {
        if (stream_) {
            stream_->Write(samples);
        } else {
            file_->Write(samples);
        }
        // Samples are interleaved stereo, two to a frame. Open sets the count back to 0, so it is
        // the position in the current file: in a shared file, the second track starts at the first
        // one's length.
        frames_ += samples.size() / 2;
    }
    std::uint64_t Frames() const { return frames_; }
    void Close() {
        if (stream_) {
            stream_->Finish();
        }
        // The file is dropped once finished, so closing again, or before any track has started,
        // does nothing to it.
        if (file_) {
            file_->Finish();
            file_.reset();
        }
    }

private:
    // Track names are the archive's; keep them to one safe file name.
    static std::string FileNameOf(std::string_view track) {
        std::string name(track);
        std::ranges::replace_if(
            name, [](char c) { return c == '/' || c == '\\' || c == '\0'; }, '_');
        // The separators are already replaced, so "a/b" has become "a_b"; the two names that mean
        // folders get a prefix, ".." becoming "_..".
        return name == "." || name == ".." ? "_" + name : name;
    }
    void Open(std::string path) {
        path_ = std::move(path);
        file_ = std::make_unique<audio::WavFileWriter>(path_);
        frames_ = 0;
    }

    std::string out_;
    bool split_;
    std::string path_;
    std::unique_ptr<audio::WavFileWriter> file_;
    std::unique_ptr<WavStream> stream_;
    std::uint64_t frames_ = 0;
};

// What each started track gave, for the summary on stdout.
struct TrackResult {
    std::string track;
    std::string file;
    std::uint64_t start = 0; // frame in its file
    std::uint64_t frames = 0;
    bool ended = false;
};

struct RenderSettings {
    std::string out;
    // When empty, kSafetySeconds is the cap and reaching it counts as a fault.
    std::optional<double> seconds;
    std::uint64_t startFrame = 0; // --start: where the first take is sought to
    std::optional<Take> take;     // --take: replayed instead of a new one
    std::optional<std::string> trace;
    TrackOptions options;
};

// Rounds to the nearest frame: 0.5 s at 44100 Hz is 22050.
std::uint64_t FramesOf(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * audio::kOutputRate));
}

// Drives the runner through all tracks and ties it to output, trace and progress. It keeps
// references to the session, the settings and the call, so these must outlive it, and its
// callbacks hold this, so it can be neither copied nor assigned.
class Renderer {
    using End = OfflineResult::End;

public:
    Renderer(SoundtrackSession& session, std::vector<std::string> tracks,
             const RenderSettings& settings, Invocation& call)
        : session_(session), settings_(settings), call_(call),
          runner_(*session.player, std::move(tracks),
                  static_cast<float>(PercentToLevel(settings.options.volume))),
          output_(settings.out, Split(settings.out), call.out), progress_(call.err),
          capFrames_(FramesOf(settings.seconds.value_or(kSafetySeconds))) {
        if (settings.trace) {
            trace_ = std::make_unique<TraceFile>(*settings.trace);
            // The tee is set before Run starts the first take, so that the trace is in place from
            // the start.
            runner_.Transport().SetTraceTee(trace_.get());
        }
        runner_.OnStart = [this](std::size_t index) { Started(index); };
        session_.OnTrackEnded = [this] { runner_.TrackEnded(); };
    }
    // Also runs when Run throws. The session outlives this object and must not keep a callback
    // into it; the tee has to go while trace_ still exists, and trace_ is destroyed before
    // runner_.
    ~Renderer() {
        runner_.Transport().SetTraceTee(nullptr);
        session_.OnTrackEnded = nullptr;
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    static bool Split(const std::string& out) {
        // The ending decides, in either case: "mix.WAV" is one file, "album" a folder, "-" the
        // stream.
        return out != kStandardOutput && LowerAscii(RightChars(out, 4)) != ".wav";
    }

    // Renders every track; true when none had to be cut for want of an end.
    bool Run() {
        bool clean = true;
        if (settings_.take) {
            runner_.Start(*settings_.take);
        } else {
            runner_.Start(0);
        }
        // Only the first take is sought; later tracks play from their beginning.
        if (settings_.startFrame > 0 && !runner_.Transport().Seek(settings_.startFrame)) {
            throw std::runtime_error("the engine cannot seek");
        }
        while (runner_.Playing()) {
            // The first take's cap counts from where it was sought to.
            const auto from = results_.size() == 1 ? settings_.startFrame : 0;
            // The first callback runs work posted to the main thread, a track's end among it,
            // which can start the next track from inside this call. The second counts into
            // results_.back(), the track started last.
            const auto rendered = RenderTake(
                runner_.Transport(), from + capFrames_,
                [this] { session_.mainThread.RunPending(); },
                [this](std::span<const std::int16_t> samples) {
                    output_.Write(samples);
                    results_.back().frames += samples.size() / 2;
                    ShowProgress(results_.back());
                });
            if (rendered.end == End::Failed) {
                throw std::runtime_error("the engine did not render offline");
            }
            // On Next the following track has already added its own result, so the finished one is
            // last but one: with two results, index 0. Otherwise it is still the last.
            auto& track = results_[results_.size() - (rendered.end == End::Next ? 2 : 1)];
            track.ended = rendered.end != End::Cut;
            if (rendered.end == End::Cut) {
                // Cut stands first so that its warning appears even when an earlier track has
                // already made clean false. Next can grow results_ through Started, so track must
                // not be used after it.
                clean = Cut(track) && clean;
                runner_.Next();
            } else if (rendered.end == End::Ended) {
                runner_.Next(); // without Auto advance, the next track on its own
            }
        }
        progress_.Done();
        // The transport lets go of the trace before the trace is finished.
        runner_.Transport().SetTraceTee(nullptr);
        output_.Close();
        if (trace_) {
            trace_->Finish();
        }
        return clean;
    }

    // One tab-separated row per started track: name, file, start and length in seconds, and how it
    // stopped, such as 0.000, 12.500, ended.
    void PrintSummary(std::ostream& out) const {
        for (const auto& r : results_) {
            out << r.track << '\t' << r.file << '\t' << std::fixed << std::setprecision(3)
                << Seconds(r.start) << '\t' << Seconds(r.frames) << '\t'
                << (r.ended ? "ended" : "cut") << '\n';
        }
    }

private:
    void ShowProgress(const TrackResult& track) {
        std::ostringstream text;
        text << runner_.StartedIndex() + 1 << '/' << runner_.Tracks().size() << ' ' << track.track
             << ' ' << std::fixed << std::setprecision(1) << Seconds(track.frames) << " s";
        // The bar counts the tracks before this one, the text counts this one too: the second of
        // five shows 2/5 with one step done.
        progress_.Show(runner_.StartedIndex(), runner_.Tracks().size(), text.str());
    }
    void Started(std::size_t index) {
        const auto& track = runner_.Tracks()[index];
        // StartTrack comes before Frames(), because opening a new file sets the count to 0; in a
        // shared file it is where this track begins. The result takes copies of both names.
        const auto& file = output_.StartTrack(track);
        results_.push_back({track, file, output_.Frames(), 0, false});
        if (trace_) {
            trace_->TrackStart(track, audio::EngineTime());
        }
    }
    // A track cut at the cap: expected with --seconds, a fault of the data without.
    bool Cut(const TrackResult& track) {
        if (settings_.seconds) {
            return true;
        }
        call_.err << "vorlane-cli render: warning: " << track.track << " did not end within "
                  << kSafetySeconds << " s; cut there\n";
        // Turns the command's exit status into 1, though the samples up to the cap are kept.
        return false;
    }

    SoundtrackSession& session_;
    const RenderSettings& settings_;
    Invocation& call_;
    TrackRunner runner_;
    WavOutput output_;
    ProgressBar progress_;
    std::uint64_t capFrames_;
    std::unique_ptr<TraceFile> trace_;
    std::vector<TrackResult> results_;
};

int RunRender(Invocation& call) {
    auto& args = call.args;
    RenderSettings settings;
    settings.options = TakeTrackOptions(args);
    const auto out = TakeValue(args, "-o");
    if (const auto seconds = TakeValue(args, "--seconds")) {
        settings.seconds = ParseSeconds("--seconds", *seconds);
    }
    if (const auto start = TakeValue(args, "--start")) {
        settings.startFrame = FramesOf(ParseSeconds("--start", *start));
    }
    const auto takeFile = TakeValue(args, "--take");
    settings.trace = TakeValue(args, "--trace");
    RejectOptions(args);
    // The options have been taken out by now, so what is left is the archive and then the track
    // names.
    if (args.empty()) {
        throw UsageError("expected an ARCHIVE");
    }
    if (!out) {
        throw UsageError("expected -o OUT");
    }
    // With a take, whether --seconds is needed depends on the take's own Auto advance setting, so
    // that check waits until the file has been read.
    if (takeFile) {
        RejectBesideTake(args, settings.options);
    } else if (!settings.options.autoAdvance && !settings.seconds) {
        throw UsageError("--seconds is needed without --auto-advance: a track may repeat "
                         "without end");
    }
    settings.out = *out;

    SoundtrackSession session(args[0], call, "render", audio::kDeviceOffline);
    if (takeFile) {
        try {
            settings.take = ReadTakeFor(*session.player, args[0], *takeFile);
        } catch (const TakeFileError& error) {
            // A take that cannot be used ends with status 2, before any output is created.
            call.err << "vorlane-cli render: " << TerminalSafe(error.what()) << '\n';
            return 2;
        }
        // The take's setting replaces the option, and the checks and the scope below go by it.
        settings.options.autoAdvance = settings.take->autoAdvance;
        if (!settings.take->autoAdvance && !settings.seconds) {
            throw UsageError("--seconds is needed for a take without Auto advance: it may repeat "
                             "without end");
        }
    }
    // A take names its one track itself, so neither the arguments nor a track list are looked at.
    auto tracks = settings.take ? std::vector{settings.take->track}
                                : ResolveTracks(*session.player, {args.begin() + 1, args.end()},
                                                ReadTrackList(TrackListOf(settings.options)));
    if (tracks.empty()) {
        throw std::runtime_error("the archive names no track");
    }
    if (!Renderer::Split(settings.out) && !settings.options.autoAdvance && tracks.size() > 1) {
        throw UsageError("several tracks go to a folder, or to one file or - with --auto-advance");
    }
    // Mix and seed are set for new takes only, and before the Renderer starts the first one; a
    // replay skips both.
    if (!settings.take) {
        ApplyMixOptions(*session.player, tracks, settings.options);
        SeedRandom(settings.options.seed.value_or(kDefaultSeed));
    }
    // Stays in force until the function returns. Being declared before the renderer, it and the
    // session are destroyed after it.
    const AutoAdvanceScope autoAdvance(settings.options.autoAdvance);
    Renderer renderer(session, std::move(tracks), settings, call);
    const bool clean = renderer.Run();
    // The table goes beside the samples' stream, not into it.
    renderer.PrintSummary(settings.out == kStandardOutput ? call.err : call.out);
    // A cut without --seconds or a damaged archive gives 1, even though the output was written.
    return clean && !session.Damaged() ? 0 : 1;
}

// RunRender is local to this file and is reached through this entry.
const CommandRegistration registration{{
    .name = "render",
    .usage = "render ARCHIVE [TRACK...] -o OUT [--auto-advance] [--seconds N] [--start T] "
             "[--seed S] [--volume P] [--mute FAMILY]... [--solo FAMILY]... [--trace FILE] "
             "[--track-list FILE] | render ARCHIVE --take FILE -o OUT [--seconds N] [--start T]",
    .summary = "renders tracks offline to 44.1 kHz 16-bit stereo WAV: a file per track in the "
               "folder OUT, one file OUT.wav, or a stream on standard output (-o -)",
    .run = RunRender,
}};

} // namespace
} // namespace vorlane::cli

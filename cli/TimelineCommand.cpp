/*
 * Renders one track of an archive offline and draws the result as an SVG or PNG picture. The
 * options are taken out of the argument list and checked before the archive is opened. Then the
 * mix, the random seed and Auto advance are set, in that order, and Render plays the track block
 * by block. Output samples reach the timeline as they are rendered, while the trace events are
 * collected in a log and added once playing is over.
 */
#include "archive/IniFile.h"
#include "archive/TextHelpers.h"
#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/MixOptions.h"
#include "cli/SoundtrackSession.h"
#include "cli/TrackRunner.h"
#include "export/TimelinePicture.h"
#include "sound/Level.h"
#include "sound/Timeline.h"

#include <array>
#include <cmath>
#include <iomanip>
#include <span>

namespace vorlane::cli {
namespace {

constexpr std::size_t kBlockFrames = 1024;
constexpr std::uint32_t kDefaultSeed = 1;
constexpr double kDefaultSeconds = 120;
// With Auto advance and no --seconds, a track that never ends is cut here.
constexpr double kSafetySeconds = 3600;
constexpr int kDefaultWidth = 1600;

struct PictureSize {
    int width = kDefaultWidth;
    int height = 0; // the natural height for the lanes
};

PictureSize ParseSize(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) {
        throw UsageError("--size: expected WIDTHxHEIGHT, such as 1600x400");
    }
    // Both sides share the bounds 64 to 16384, which leaves 0 free to stand for a height that was
    // not given.
    return {static_cast<int>(ParseInteger("--size", text.substr(0, x), 64, 16384)),
            static_cast<int>(ParseInteger("--size", text.substr(x + 1), 64, 16384))};
}

struct Rendered {
    std::uint64_t frames = 0;
    bool ended = false;
};

// Plays the track offline as the window would, feeding the timeline its events
// and the mixed output; no audio is written.
Rendered Render(SoundtrackSession& session, const std::string& track, const TrackOptions& options,
                std::uint64_t capFrames, Timeline& timeline) {
    // The log must outlive its time as the sink, so it is a local of the whole function and is
    // read only after the sink has been removed.
    TraceLog trace;
    SetTraceSink(&trace);
    TrackRunner runner(*session.player, {track},
                       static_cast<float>(PercentToLevel(options.volume)));
    // The lambda refers to the local runner, so the handler has to be cleared before this function
    // returns; the session lives on in the caller.
    session.OnTrackEnded = [&runner] { runner.TrackEnded(); };
    runner.Start(0);
    Rendered result;
    std::array<std::int16_t, 2 * kBlockFrames> block{};
    while (runner.Playing() && result.frames < capFrames) {
        // The last block is trimmed so a cut lands exactly on the cap: with capFrames 2500 the
        // blocks are 1024, 1024 and 452 frames. Each frame takes two samples, hence twice as many
        // in the span.
        const auto frames = std::min<std::uint64_t>(kBlockFrames, capFrames - result.frames);
        const auto samples = std::span(block).first(2 * frames);
        audio::RenderOffline(samples);
        timeline.AddOutput(samples);
        result.frames += frames;
        // Track ends wait in this queue, and Playing() turns false only when the handler runs from
        // it. Without this call in the loop, every render would go on to the cap.
        session.mainThread.RunPending();
    }
    // Read before Stop, which empties the playing state and would make a cut track look ended.
    result.ended = !runner.Playing();
    SetTraceSink(nullptr); // a cut track is shown still playing, not stopped
    runner.Stop();
    // Runs what is still queued while the runner and the handler exist; a track end delivered now
    // is ignored, since nothing is started any more.
    session.mainThread.RunPending();
    session.OnTrackEnded = nullptr;
    for (const auto& event : trace.Events()) {
        timeline.Add(event);
    }
    return result;
}

int RunTimeline(Invocation& call) {
    auto& args = call.args;
    const auto options = TakeTrackOptions(args);
    const auto out = TakeValue(args, "-o");
    const auto seconds = TakeValue(args, "--seconds");
    const auto size = TakeValue(args, "--size");
    RejectOptions(args);
    if (args.size() != 2) {
        throw UsageError("expected an ARCHIVE and one TRACK");
    }
    // Compared in lower case, so "Song.PNG" is accepted as well.
    const auto extension = out ? LowerAscii(RightChars(*out, 4)) : "";
    if (extension != ".svg" && extension != ".png") {
        throw UsageError("expected -o FILE.svg or -o FILE.png");
    }
    // An explicit --seconds wins. Otherwise the limit is 3600 seconds with Auto advance and 120
    // without it.
    const double limit = seconds ? ParseSeconds("--seconds", *seconds)
                                 : (options.autoAdvance ? kSafetySeconds : kDefaultSeconds);
    auto picture = size ? ParseSize(*size) : PictureSize{};

    SoundtrackSession session(args[0], call, "timeline", audio::kDeviceOffline);
    const auto tracks =
        ResolveTracks(*session.player, {args[1]}, ReadTrackList(TrackListOf(options)));
    ApplyMixOptions(*session.player, tracks, options);
    SeedRandom(options.seed.value_or(kDefaultSeed));
    // A named local, so Auto advance stays set through Render and is switched off on return or on
    // an exception.
    const AutoAdvanceScope autoAdvance(options.autoAdvance);
    Timeline timeline;
    const auto rendered =
        Render(session, tracks.front(), options,
               static_cast<std::uint64_t>(std::llround(limit * audio::kOutputRate)), timeline);
    // The natural height depends on the lanes, which are known only after Render has filled the
    // timeline.
    if (picture.height == 0) {
        picture.height = TimelineNaturalHeight(timeline);
    }
    // Rendering goes by blocks; the sequence's end is exact to the frame.
    const auto length =
        rendered.ended ? timeline.TrackEnd().value_or(rendered.frames) : rendered.frames;
    // If the sequence ends at frame 100000, Render has counted at least 98 whole blocks, or 100352
    // frames, yet the picture stops at 100000. A cut track is drawn up to the cap.
    WriteTimelinePicture(*out, timeline, {0, length}, picture.width, picture.height);
    call.out << tracks.front() << '\t' << *out << '\t' << std::fixed << std::setprecision(3)
             << static_cast<double>(length) / audio::kOutputRate << '\t' << timeline.Lanes().size()
             << '\t' << (rendered.ended ? "ended" : "cut") << '\n';
    // Damage does not hold back the picture; it only turns the exit status to 1.
    return session.Damaged() ? 1 : 0;
}

const CommandRegistration registration{{
    .name = "timeline",
    .usage = "timeline ARCHIVE TRACK -o FILE.svg|FILE.png [--seconds N] [--auto-advance] "
             "[--seed S] [--volume P] [--mute FAMILY]... [--solo FAMILY]... [--size WxH] "
             "[--track-list FILE]",
    .summary = "renders a track offline (no audio written) and draws what its families played, "
               "with the output's level, as an SVG or PNG picture",
    .run = RunTimeline,
}};

} // namespace
} // namespace vorlane::cli

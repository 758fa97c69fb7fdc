/*
 * Implements the command that renders one track offline and draws its events and output level as a
 * picture. RunTimeline checks the arguments, opens a session, resolves the track and seeds the
 * generator, then Render plays it through a TrackRunner and fills the Timeline. Mix options, seed
 * and auto advance have to be in place before Render starts the track. The picture is drawn only
 * afterwards, because its length and natural height depend on what was played.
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
#include "player/OfflineRender.h"
#include "sound/Level.h"
#include "sound/Timeline.h"

#include <array>
#include <cmath>
#include <iomanip>
#include <span>

namespace vorlane::cli {
namespace {

constexpr std::uint32_t kDefaultSeed = 1;
constexpr double kDefaultSeconds = 120;
// With Auto advance and no --seconds, a track that never ends is cut at the offline cap.
constexpr double kSafetySeconds = static_cast<double>(kOfflineCapFrames) / audio::kOutputRate;
constexpr int kDefaultWidth = 1600;

struct PictureSize {
    int width = kDefaultWidth;
    int height = 0; // the natural height for the lanes
};

// Splits at the first x: 1600x400 has it at index 4, so the width is read from 1600 and the height
// from 400.
PictureSize ParseSize(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) {
        throw UsageError("--size: expected WIDTHxHEIGHT, such as 1600x400");
    }
    return {static_cast<int>(ParseInteger("--size", text.substr(0, x), 64, 16384)),
            static_cast<int>(ParseInteger("--size", text.substr(x + 1), 64, 16384))};
}

struct Rendered {
    std::uint64_t frames = 0;
    bool ended = false;
};

// Plays the track offline as the window would, feeding the timeline the take's
// trace and the mixed output; no audio is written.
Rendered Render(SoundtrackSession& session, const std::string& track, const TrackOptions& options,
                std::uint64_t capFrames, Timeline& timeline) {
    TrackRunner runner(*session.player, {track},
                       static_cast<float>(PercentToLevel(options.volume)));
    // The handler holds a reference to the local runner, so it has to be cleared before this
    // function returns.
    session.OnTrackEnded = [&runner] { runner.TrackEnded(); };
    runner.Start(0);
    const auto trace = runner.Transport().Trace();
    const auto rendered = RenderTake(
        runner.Transport(), capFrames, [&session] { session.mainThread.RunPending(); },
        [&timeline](std::span<const std::int16_t> samples) { timeline.AddOutput(samples); });
    // A cut track is shown still playing, not stopped: the events are taken first.
    const auto events = trace->Events();
    runner.Stop();
    // Track ends still queued run here, while the runner they reach is alive and its handler is
    // set.
    session.mainThread.RunPending();
    session.OnTrackEnded = nullptr;
    for (const auto& event : events) {
        timeline.Add(event);
    }
    // Every end other than Cut counts as the track having ended by itself.
    return {rendered.frames, rendered.end != OfflineResult::End::Cut};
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
    // Without -o the extension is empty and fails the check below, so out holds a value wherever
    // it is used later.
    const auto extension = out ? LowerAscii(RightChars(*out, 4)) : "";
    if (extension != ".svg" && extension != ".png") {
        throw UsageError("expected -o FILE.svg or -o FILE.png");
    }
    // An explicit --seconds wins even with auto advance; the offline cap and the 120 seconds are
    // only fallbacks.
    const double limit = seconds ? ParseSeconds("--seconds", *seconds)
                                 : (options.autoAdvance ? kSafetySeconds : kDefaultSeconds);
    auto picture = size ? ParseSize(*size) : PictureSize{};

    SoundtrackSession session(args[0], call, "timeline", audio::kDeviceOffline);
    const auto tracks =
        ResolveTracks(*session.player, {args[1]}, ReadTrackList(TrackListOf(options)));
    ApplyMixOptions(*session.player, tracks, options);
    // Seeded before the track starts; without --seed each run begins from seed 1.
    SeedRandom(options.seed.value_or(kDefaultSeed));
    // Lasts until the command returns or throws. The runner gets a single track, so reaching its
    // end stops playing with auto advance on too.
    const AutoAdvanceScope autoAdvance(options.autoAdvance);
    Timeline timeline;
    const auto rendered =
        Render(session, tracks.front(), options,
               static_cast<std::uint64_t>(std::llround(limit * audio::kOutputRate)), timeline);
    // Zero means no --size was given. The height is worked out only now because it is taken from
    // the filled timeline.
    if (picture.height == 0) {
        picture.height = TimelineNaturalHeight(timeline, picture.width);
    }
    // Rendering goes by blocks; the sequence's end is exact to the frame.
    const auto length =
        rendered.ended ? timeline.TrackEnd().value_or(rendered.frames) : rendered.frames;
    // For an ended track with 10240 frames rendered and a recorded end at 10000, the picture
    // covers 0 to 10000. A cut track, or one without a recorded end, uses all 10240.
    WriteTimelinePicture(*out, timeline, {0, length}, picture.width, picture.height);
    call.out << tracks.front() << '\t' << *out << '\t' << std::fixed << std::setprecision(3)
             << static_cast<double>(length) / audio::kOutputRate << '\t' << timeline.Lanes().size()
             << '\t' << (rendered.ended ? "ended" : "cut") << '\n';
    // Damage changes only the exit code: the picture and the result line have already been
    // written.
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

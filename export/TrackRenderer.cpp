/*
 * Plays a track through a transport of its own on the offline device, and either hands its blocks
 * to a sink or only works out its length. Render has the cycle counter, trace tee and auto advance
 * in place before Start, then counts, fades and decides on stopping block by block. Estimate makes
 * the same start with silent streams and skips to the end. The guard objects undo their settings
 * on every way out, exceptions included.
 */
#include "export/TrackRenderer.h"

#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "export/TrackCycles.h"
#include "player/OfflineRender.h"
#include "player/SoundPlayer.h"
#include "sound/AutoAdvance.h"
#include "sound/MainThread.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace vorlane {
namespace {

// A worker reports its progress every this many blocks (about 0.4 s of audio).
constexpr std::uint64_t kProgressBlocks = 16;

// Auto advance as the length rule needs, off again afterwards.
class AutoAdvanceSetting {
public:
    explicit AutoAdvanceSetting(bool on) { AutoAdvance = on; }
    // Puts back false, not the value found, so the lifetimes of two of these must not overlap.
    ~AutoAdvanceSetting() { AutoAdvance = false; }
    AutoAdvanceSetting(const AutoAdvanceSetting&) = delete;
    AutoAdvanceSetting& operator=(const AutoAdvanceSetting&) = delete;
};

// File streams made meanwhile are silence of their stated length.
class StatedLengthStreams {
public:
    StatedLengthStreams() { audio::SetStatedLengthStreams(true); }
    ~StatedLengthStreams() { audio::SetStatedLengthStreams(false); }
    StatedLengthStreams(const StatedLengthStreams&) = delete;
    StatedLengthStreams& operator=(const StatedLengthStreams&) = delete;
};

// The transport's trace tee while a track renders.
class TraceTee {
public:
    TraceTee(Transport& transport, TraceSink* tee) : transport_(transport) {
        transport_.SetTraceTee(tee);
    }
    ~TraceTee() { transport_.SetTraceTee(nullptr); }
    TraceTee(const TraceTee&) = delete;
    TraceTee& operator=(const TraceTee&) = delete;

private:
    Transport& transport_;
};

} // namespace

// The transport is built on target_, so target_ must stay declared before it in the class.
TrackRenderer::TrackRenderer(TSoundPlayer& Player, MainThreadQueue& MainThread,
                             const ExportSettings& Settings)
    : player_(Player), mainThread_(MainThread), settings_(Settings), target_(Player),
      transport_(target_) {}

TrackRenderer::~TrackRenderer() {
    transport_.Stop();
}

// The track has ended: its export ends with the block that ended it.
void TrackRenderer::TrackEnded() {
    if (transport_.TrackEnded()) {
        transport_.Stop();
    }
}

void TrackRenderer::Start(const ExportTrack& Track) {
    if (Track.take) {
        transport_.Start(*Track.take);
    } else {
        // Seeding for each track keeps its random choices independent of what this process played
        // before.
        SeedRandom(settings_.seed);
        transport_.Start(Track.id, settings_.level);
    }
}

std::optional<std::uint64_t> TrackRenderer::Estimate(const ExportTrack& Track) {
    if (settings_.cycles) {
        return std::nullopt;
    }
    const StatedLengthStreams stated;
    const AutoAdvanceSetting autoAdvance(true);
    const auto start = audio::EngineTime();
    Start(Track);
    const auto ended = target_.SkipToEnd(kOfflineCapFrames);
    const auto end = transport_.Trace()->SequenceEnd();
    transport_.Stop();
    if (end) {
        return *end;
    }
    // Without a sequence end in the trace, the length runs from the start: 1000 to 45100 gives
    // 44100. The min keeps the unsigned difference from wrapping.
    return ended ? *ended - std::min(*ended, start) : kOfflineCapFrames;
}

bool TrackRenderer::Render(const ExportTrack& Track, const FrameSink& Sink,
                           const std::function<void(std::uint64_t)>& Progress) {
    std::optional<TrackCycles> cycles;
    if (settings_.cycles) {
        const auto* sequence = player_.FindSequence(Track.id);
        cycles.emplace(sequence, sequence == nullptr ? player_.SoundNamed(Track.id) : nullptr,
                       *settings_.cycles);
    }
    // Declared after cycles, so the tee is taken off before the counter it points to is destroyed.
    const TraceTee tee(transport_, cycles ? &*cycles : nullptr);
    const AutoAdvanceSetting autoAdvance(!settings_.cycles);
    const auto start = audio::EngineTime();
    Start(Track);
    const auto fadeFrames = OutputFrames(settings_.fadeSeconds);
    CycleFade fade(cycles.has_value(), fadeFrames, Sink);
    std::optional<std::uint64_t> fadeFrom;
    std::uint64_t frames = 0;
    std::uint64_t blocks = 0;
    // A family may play without end from the very start, so it is looked for before the first
    // block too.
    if (cycles) {
        cycles->Watch();
    }
    const auto rendered = RenderTake(
        transport_, kOfflineCapFrames, [this] { mainThread_.RunPending(); },
        [&](std::span<const std::int16_t> block) {
            // Two samples make a frame: a block of 1024 samples adds 512.
            frames += block.size() / 2;
            if (++blocks % kProgressBlocks == 0) {
                Progress(frames);
            }
            if (cycles && !fadeFrom && cycles->DoneAt()) {
                // DoneAt is an engine frame, so the start is taken off: done at 48000 after a
                // start at 1000 gives 47000. The outer min keeps the fade from beginning past what
                // has been rendered. It is set once and then kept.
                fadeFrom = std::min(frames, *cycles->DoneAt() - std::min(*cycles->DoneAt(), start));
            }
            fade.Add(block, fadeFrom);
            // The take goes on until the fade is covered: from 47000 with 44100 fade frames, it
            // stops at the first block that reaches 91100.
            if (fadeFrom && frames >= *fadeFrom + fadeFrames) {
                transport_.Stop();
            } else if (cycles) {
                cycles->Watch();
            }
        });
    if (rendered.end == OfflineResult::End::Failed) {
        throw std::runtime_error("the engine did not render offline");
    }
    fade.Finish();
    return rendered.end == OfflineResult::End::Cut;
}

} // namespace vorlane

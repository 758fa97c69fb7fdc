#include "player/Transport.h"

#include "audio/Random.h"
#include "player/OfflineRender.h"
#include "player/TransportTarget.h"
#include "sound/AutoAdvance.h"
#include "sound/FamilyMix.h"
#include "sound/SoundLock.h"
#include "sound/TrackEnded.h"

#include <algorithm>

namespace vorlane {
namespace {

// Longer than a cut's fade, a resampled signal's tail and the limiter's 50 ms
// climb back together.
constexpr std::uint64_t kSettleFrames = 4410;
// A seek's dry run stops this far before the frame, at most, on the take's
// block grid: what the dry run does not make again (tails, crossfades, the
// limiter's recovery) has died away by the frame, and the render from there
// cuts its blocks as the uninterrupted take does.
constexpr std::uint64_t kDrySettleFrames = 22050;

} // namespace

Transport::Transport(TransportTarget& Target) : FTarget(Target) {
    SetTraceSink(this);
}

// No call to the target: the window outlives the player it plays on, and
// stops its track before the player goes.
Transport::~Transport() {
    SetTraceSink(nullptr);
}

void Transport::Start(const std::string& Track, float Level) {
    Stop();
    Begin({Track, RandomState(), AutoAdvance.load(), FamilyMix::MutedNames(),
           FamilyMix::SoloedNames(), Level});
}

void Transport::Start(const Take& Take) {
    Stop();
    SetRandomState(Take.generatorState);
    AutoAdvance = Take.autoAdvance;
    FamilyMix::Clear();
    for (const auto& name : Take.muted) {
        FamilyMix::SetMuted(name, true);
    }
    for (const auto& name : Take.soloed) {
        FamilyMix::SetSoloed(name, true);
    }
    Begin(Take);
}

// An identifier names either a sequence or a sound: whichever exists starts.
void Transport::Begin(const Take& Take) {
    FTake = Take;
    FPlaying = true;
    FPaused = false;
    FPausedFrames = 0;
    FEndFrame.reset();
    // The whole start at one frame, as the offline render has it: the render
    // thread stops at the first timer the start arms until the lock is free,
    // so a caller slower than a device period starts the same take.
    const SoundLock lock;
    FStartFrame = FTarget.EngineFrames();
    FTrace = std::make_shared<TakeTrace>(FStartFrame);
    FTarget.PlaySequence(Take.track);
    FTarget.PlaySound(Take.track);
    FTarget.SetVolume(Take.level);
}

void Transport::Stop() {
    if (FPlaying) {
        FStoppedAt = Position();
        FTarget.StopSequence(FTake->track);
        FTarget.StopSound(FTake->track);
        FPlaying = false;
    }
    // After the stop: an end raised before it is not this track's any more.
    DropPendingTrackEnds();
    FPaused = false;
}

void Transport::Pause() {
    if (FPlaying && !FPaused) {
        FTarget.PauseAll();
        FPauseFrame = FTarget.EngineFrames();
        FPaused = true;
    }
}

void Transport::Resume() {
    if (FPlaying && FPaused) {
        FTarget.ResumeAll();
        const std::uint64_t now = FTarget.EngineFrames();
        const std::uint64_t stood = now - std::min(FPauseFrame, now);
        FPausedFrames += stood;
        FTrace->Paused(stood);
        FPaused = false;
    }
}

// Ahead of where it is, the take simply goes on unheard: it is the
// uninterrupted take. Back, it is played again from its start.
bool Transport::Seek(std::uint64_t Frame) {
    if (!FTake) {
        return false;
    }
    const bool paused = FPaused;
    Resume();
    const bool skipped = FPlaying && Frame >= Position() ? SkipTo(Frame) : Replay(Frame);
    if (paused) {
        Pause();
    }
    return skipped;
}

bool Transport::Replay(std::uint64_t Frame) {
    // Muting changes no draw: the replay keeps the mix as it is now.
    Take take = *FTake;
    take.muted = FamilyMix::MutedNames();
    take.soloed = FamilyMix::SoloedNames();
    const auto end = FEndFrame;
    // The stopped take's fades and the limiter's recovery die away unheard
    // first, so that nothing of it reaches the replay.
    Stop();
    if (!FTarget.SkipFrames(kSettleFrames)) {
        return false;
    }
    Start(take);
    FEndFrame = end; // the same take: it ends where it did
    return Frame == 0 || SkipTo(Frame);
}

// From where the take stands to Frame, by a dry run up to the settle.
bool Transport::SkipTo(std::uint64_t Frame) {
    const std::uint64_t from = Position();
    const std::uint64_t settleFrom =
        Frame > kDrySettleFrames
            ? (Frame - kDrySettleFrames) / kOfflineBlockFrames * kOfflineBlockFrames
            : 0;
    return FTarget.SkipFramesSettling(Frame - from, Frame - std::max(from, settleFrom));
}

void Transport::FindEnd() {
    if (!FPlaying || !FTake->autoAdvance || FEndFrame) {
        return;
    }
    const bool paused = FPaused;
    Resume();
    const std::uint64_t at = Position();
    const auto ended = FTarget.SkipToEnd(kOfflineCapFrames - std::min(at, kOfflineCapFrames));
    if (ended) {
        const std::uint64_t clock = *ended - std::min(*ended, FStartFrame + FPausedFrames);
        const std::uint64_t end = FTrace->SequenceEnd().value_or(clock);
        Replay(at); // its stop drops the end the dry run posted
        FEndFrame = end;
    } else if (Position() != at) {
        Replay(at); // it played on to the cap without an end
    }
    if (paused) {
        Pause();
    }
}

void Transport::SetLevel(float Level) {
    if (FTake) {
        FTake->level = Level;
    }
    FTarget.SetVolume(Level);
}

bool Transport::TrackEnded() {
    if (!FPlaying) {
        return false;
    }
    // The sequence's end is exact to the frame; the end reaches here a block later.
    FEndFrame = FTrace->SequenceEnd().value_or(Position());
    return true;
}

std::uint64_t Transport::Position() const {
    if (!FPlaying) {
        return FStoppedAt;
    }
    const std::uint64_t end = FPaused ? FPauseFrame : FTarget.EngineFrames();
    const std::uint64_t played = end - std::min(FStartFrame, end);
    return played - std::min(FPausedFrames, played);
}

void Transport::SetTraceTee(TraceSink* Tee) {
    const SoundLock lock;
    FTee = Tee;
}

void Transport::Record(const TraceEvent& Event) {
    if (FTrace) {
        FTrace->Record(Event);
    }
    if (FTee != nullptr) {
        FTee->Record(Event);
    }
}

} // namespace vorlane

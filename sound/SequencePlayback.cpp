#include "sound/AutoAdvance.h"
#include "sound/Sequence.h"
#include "sound/SequencerTrace.h"
#include "sound/SoundLock.h"
#include "sound/TrackEnded.h"

#include <algorithm>

namespace vorlane {

TRSndSequence::TRSndSequence() {
    OnEnd.Bind(*this, &TRSndSequence::NotifyWindow);
}

// Families go first (their workers quit), then the sounds (they stop); all under
// the lock, so that no callback meets a half-destroyed sequence.
TRSndSequence::~TRSndSequence() {
    const SoundLock lock;
    FFamilies.clear();
    FSounds.clear();
}

void TRSndSequence::Play(float PlayerLevel) {
    const SoundLock lock;
    FLongNearEnd = 0;
    FEmptyPasses = 0;
    FLoopsLeft = IntegerValue(FLoopCount.get());
    if (AutoAdvance) {
        FLoopsLeft = 0;
        FSilentFamilies = DrawingFamilies();
    }
    FLevel = SingleValue(FVolume.get());
    FPlayerLevel = PlayerLevel;
    FTimeFactor = SingleValue(FTimeScale.get());
    ResetCounters();
    TraceSequence(TraceKind::SequencePlay, *this);
    // Nothing would ever end it otherwise (or it would repeat in no time).
    if (DrawingFamilies() == 0) {
        TraceSequence(TraceKind::SequenceEnd, *this);
        OnEnd();
        return;
    }
    for (auto& family : FFamilies) {
        family->PrepareRun(FLevel + FPlayerLevel, FTimeFactor);
        FPadPending += family->FIsPad ? 1 : 0;
        FLongPending += family->FIsLong ? 1 : 0;
        FShufflePending += family->FIsShuffle ? 1 : 0;
        StartFamily(*family);
    }
}

// The cycling counters are reset too, so that a sequence stopped in the middle
// of its cycles starts its next play from a clean count.
void TRSndSequence::ResetCounters() {
    FActiveFamilies = 0;
    FPadPending = 0;
    FLongPending = 0;
    FShufflePending = 0;
    FPadCycling = 0;
    FLongCycling = 0;
    FShuffleCycling = 0;
}

std::int32_t TRSndSequence::DrawingFamilies() const {
    return static_cast<std::int32_t>(std::count_if(
        FFamilies.begin(), FFamilies.end(), [](const auto& family) { return family->CanDraw(); }));
}

void TRSndSequence::StartFamily(TRSndFamilly& family) {
    FActiveFamilies += family.CanDraw() ? 1 : 0;
    family.Start();
}

void TRSndSequence::FamilyFinished() {
    const SoundLock lock;
    if (--FActiveFamilies != 0) {
        return;
    }
    // Passes that take no time would repeat at one frame: a row of them ends it.
    if (FLoopsLeft == 0 || PassWasEmpty()) {
        TraceSequence(TraceKind::SequenceEnd, *this);
        OnEnd();
        return;
    }
    if (FLoopsLeft != -1) {
        --FLoopsLeft;
    }
    TraceSequence(TraceKind::SequenceRepeat, *this);
    for (auto& family : FFamilies) {
        StartFamily(*family);
    }
}

bool TRSndSequence::PassWasEmpty() {
    const bool tookTime = std::any_of(FFamilies.begin(), FFamilies.end(),
                                      [](const auto& family) { return family->RunTookTime(); });
    FEmptyPasses = tookTime ? 0 : FEmptyPasses + 1;
    return FEmptyPasses >= kMaxEmptyCycles;
}

void TRSndSequence::NotifyWindow() {
    PostTrackEnded();
}

void TRSndSequence::Stop() {
    const SoundLock lock;
    FLoopsLeft = 0;
    TraceSequence(TraceKind::SequenceStop, *this);
    for (auto& family : FFamilies) {
        family->Stop();
    }
}

void TRSndSequence::Pause() {
    const SoundLock lock;
    for (auto& family : FFamilies) {
        family->Pause();
    }
}

void TRSndSequence::Resume() {
    const SoundLock lock;
    for (auto& family : FFamilies) {
        family->Resume();
    }
}

void TRSndSequence::SetVolume(std::uint32_t TimeMs, float Level) {
    const SoundLock lock;
    FPlayerLevel = Level;
    for (auto& family : FFamilies) {
        family->SetVolume(TimeMs, FLevel + FPlayerLevel);
    }
}

} // namespace vorlane

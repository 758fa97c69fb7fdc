#include "audio/Random.h"
#include "sound/AutoAdvance.h"
#include "sound/DelayedSound.h"
#include "sound/Family.h"
#include "sound/Sequence.h"
#include "sound/SequencerTrace.h"
#include "sound/Sound.h"
#include "sound/SoundLock.h"
#include "sound/TimeUnits.h"

#include <algorithm>

namespace vorlane {

TRSndFamilly::~TRSndFamilly() {
    const SoundLock lock;
    QuitWorker(0);
}

bool TRSndFamilly::CanDraw() const {
    return !FMembers.empty() && FMode >= 0 && FMode <= 2;
}

void TRSndFamilly::PrepareRun(float OuterLevel, float TimeFactor) {
    FOuterLevel = OuterLevel;
    FTimeFactor = TimeFactor;
    FInitialised = false;
}

void TRSndFamilly::Start() {
    const SoundLock lock;
    if (!CanDraw()) {
        // Ends as it starts: no worker, nothing drawn, nothing the sequence waits for.
        TraceFamily(TraceKind::FamilyStart, *this);
        TraceFamily(TraceKind::FamilyFinish, *this);
        return;
    }
    FPassDone = false;
    FActive = true;
    FFinish = false;
    FEndedInCycle = 0;
    if (!FInitialised) {
        InitialiseRun();
    }
    FWorker = DelayedSound::Create();
    FSounding = nullptr;
    FCycleTookTime = false;
    FRunTookTime = false;
    FEmptyCycles = 0;
    FillPending();
    auto* next = PickNext();
    if (FPending.empty()) {
        std::swap(FPending, FPlayed);
    }
    if (AutoAdvance) {
        FFirstCycle = true;
        FFirstMark = true;
    }
    TraceFamily(TraceKind::FamilyStart, *this);
    SetMemberLevel(next);
    FWorker->Lock();
    FWorker->FFamily = this;
    SetDelay(*FWorker, MillisecondsOf(SingleValue(FStartDelay.get())));
    FWorker->FSound = next;
    FWorker->FStartSound = true;
    FWorker->SendAndUnlock(DelayedSound::kStart);
}

void TRSndFamilly::InitialiseRun() {
    FLoopsLeft = IntegerValue(FLoopCount.get());
    if (AutoAdvance && FSequence->DrawingFamilies() == 1) {
        FLoopsLeft = 0;
    }
    FLevel = SingleValue(FVolume.get());
    FInitialised = true;
}

void TRSndFamilly::FillPending() {
    FPlayed.clear();
    FPending = FMembers;
}

TRSound* TRSndFamilly::PickNext() {
    switch (FMode) {
    case 0:
        return FPending.empty() ? nullptr : TakePending(0);
    case 1:
        return FMembers.empty()
                   ? nullptr
                   : FMembers[RandomIndex(static_cast<std::uint32_t>(FMembers.size()))];
    case 2:
        return FPending.empty()
                   ? nullptr
                   : TakePending(RandomIndex(static_cast<std::uint32_t>(FPending.size())));
    default:
        return nullptr;
    }
}

TRSound* TRSndFamilly::TakePending(std::size_t index) {
    auto* sound = FPending[index];
    FPending.erase(std::find(FPending.begin(), FPending.end(), sound)); // its first occurrence
    FPlayed.push_back(sound);
    return sound;
}

void TRSndFamilly::SetMemberLevel(TRSound* member) const {
    if (member != nullptr) {
        member->SetExtraLevel(FLevel + FOuterLevel);
        member->SetMixName(FName);
    }
}

void TRSndFamilly::SoundEnded(std::uint32_t /*sync*/, std::uint32_t /*channel*/,
                              std::uint32_t /*data*/) {
    const SoundLock lock;
    // The worker may be dropped by what follows (Auto advance ends families), so
    // the worker in hand is the one commands go to.
    const auto worker = FWorker;
    if (!worker) {
        return; // a late end: the family was stopped or has ended meanwhile
    }
    ++FEndedInCycle;
    FBetweenSounds = true;
    if (FSounding != nullptr && FSounding->Heard()) {
        FCycleTookTime = true;
        FRunTookTime = true;
    }
    TraceFamily(TraceKind::MemberEnd, *this);
    const bool finishAll = AutoAdvance && FSequence->CheckFinish(true);
    if (AutoAdvance && FIsLong && FEndedInCycle == FNearEndCount) {
        FSequence->LongNearEnd();
    }
    auto* next = PickNext();
    if (FMode == 1) {
        FPassDone = true;
    }
    SwapListsWhenPassDone();
    worker->Lock();
    worker->FStartSound = FActive;
    const bool plainFinishing = AutoAdvance && FFinish && IsPlain();
    if (FEndedInCycle == static_cast<std::int32_t>(FMembers.size()) || plainFinishing ||
        finishAll) {
        if (!EndCycle(*worker, next, finishAll)) {
            worker->Unlock(); // the worker stays Idle: silence until Stop
            return;
        }
    } else {
        ScheduleNextSound(*worker, next);
    }
    worker->SendAndUnlock(DelayedSound::kStart);
}

void TRSndFamilly::SwapListsWhenPassDone() {
    if (FPending.empty()) {
        std::swap(FPending, FPlayed);
        FPassDone = true;
    }
}

// Sets up the worker for what follows the cycle: the next cycle, or the end of
// the family. Returns false when nothing is to be sent: an endless family whose
// cycles take no time waits, silent, until it is stopped.
bool TRSndFamilly::EndCycle(DelayedSound& worker, TRSound* next, bool finishAll) {
    if (AutoAdvance) {
        DecideCycleEnd(finishAll);
    }
    TraceFamily(TraceKind::FamilyCycleEnd, *this);
    FEndedInCycle = 0;
    const bool empty = CycleWasEmpty();
    if (empty && FLoopsLeft < 0 && !AutoAdvance) {
        return false;
    }
    if (FLoopsLeft == 0 || FFinish || empty) {
        worker.FDelay = 0;
        worker.FSound = nullptr;
        worker.FStartSound = false; // the worker ends the family
    } else {
        const float cycleDelay = SingleValue(FCycleDelay.get()); // drawn first
        const float soundDelay = SingleValue(FSoundDelay.get());
        SetDelay(worker, MillisecondsOf((cycleDelay + soundDelay) * FTimeFactor));
        worker.FSound = next;
        SetMemberLevel(next);
        if (AutoAdvance && FFirstMark) {
            FFirstCycle = false;
        }
    }
    if (FLoopsLeft != -1) {
        --FLoopsLeft;
    }
    return true;
}

// Counts the cycle that ended among the empty ones in a row (or ends the row),
// and starts the next cycle's account. True when the row is long enough to
// take the family's cycles for ones that yield nothing.
bool TRSndFamilly::CycleWasEmpty() {
    FEmptyCycles = FCycleTookTime ? 0 : FEmptyCycles + 1;
    FCycleTookTime = false;
    return FEmptyCycles >= kMaxEmptyCycles;
}

std::string_view FamilyKind(const TRSndFamilly& family) {
    if (family.FIsPad) {
        return "pad";
    }
    if (family.FIsLong) {
        return "long";
    }
    return family.FIsShuffle ? "shuffle" : "plain";
}

void TRSndFamilly::ScheduleNextSound(DelayedSound& worker, TRSound* next) {
    SetDelay(worker, MillisecondsOf(SingleValue(FSoundDelay.get()) * FTimeFactor));
    worker.FSound = next;
    SetMemberLevel(next);
}

// A delay above 0 is time that passes in this cycle.
void TRSndFamilly::SetDelay(DelayedSound& worker, std::uint32_t milliseconds) {
    worker.FDelay = milliseconds;
    if (milliseconds > 0) {
        FCycleTookTime = true;
        FRunTookTime = true;
    }
}

void TRSndFamilly::Finished() {
    const SoundLock lock;
    FActive = false;
    FPending.clear();
    FPlayed.clear();
    FLoopsLeft = 0;
    QuitWorker(0);
    TraceFamily(TraceKind::FamilyFinish, *this);
    OnEnd();
}

void TRSndFamilly::QuitWorker(std::uint32_t delay) {
    if (!FWorker) {
        return;
    }
    FWorker->Lock();
    FWorker->FStartSound = false;
    FWorker->FDelay = delay;
    FWorker->Terminate();
    FWorker->SendAndUnlock(DelayedSound::kQuit);
    FWorker = nullptr;
}

void TRSndFamilly::Stop() {
    const SoundLock lock;
    FActive = false;
    FPending.clear();
    FPlayed.clear();
    FLoopsLeft = 0;
    QuitWorker(1);
    for (auto* member : FMembers) {
        member->Stop();
    }
    FFirstCycle = false;
    FFirstMark = false;
}

void TRSndFamilly::Pause() {
    const SoundLock lock;
    if (FWorker) {
        FWorker->Lock();
        FWorker->SendAndUnlock(DelayedSound::kPause);
    }
    for (auto* member : FMembers) {
        member->Pause();
    }
}

void TRSndFamilly::Resume() {
    const SoundLock lock;
    if (FWorker) {
        FWorker->Lock();
        FWorker->SendAndUnlock(DelayedSound::kResume);
    }
    for (auto* member : FMembers) {
        member->Resume();
    }
}

void TRSndFamilly::SetVolume(std::uint32_t TimeMs, float Level) {
    const SoundLock lock;
    FOuterLevel = Level;
    for (auto* member : FMembers) {
        member->SetVolume(TimeMs, Level + FLevel);
    }
}

} // namespace vorlane

// The bookkeeping that makes every track end under Auto advance: counters over
// the families of a sequence decide when a family finishes at the end of its
// cycle, when a waiting family ends at once, and when all end together.

#include "sound/AutoAdvance.h"
#include "sound/DelayedSound.h"
#include "sound/Family.h"
#include "sound/Sequence.h"
#include "sound/SequencerTrace.h"
#include "sound/SoundLock.h"

#include <algorithm>

namespace vorlane {

// ---- Sequence predicates ----

template <typename Predicate> bool TRSndSequence::AllFamilies(Predicate predicate) const {
    return std::all_of(FFamilies.begin(), FFamilies.end(), [&](const auto& family) {
        return !family->CanDraw() || predicate(*family);
    });
}

template <typename Action> void TRSndSequence::ForDrawingFamilies(Action action) {
    for (auto& family : FFamilies) {
        if (family->CanDraw()) {
            action(*family);
        }
    }
}

bool TRSndSequence::AllSettled() const {
    return AutoAdvance && FLongCycling == 0 && FShuffleCycling == 0 && FShufflePending == 0 &&
           FLongPending == 0;
}

bool TRSndSequence::SettledButCycling() const {
    return AutoAdvance && FLongPending == 0 && FShufflePending == 0 &&
           (FLongCycling != 0 || FShuffleCycling != 0);
}

bool TRSndSequence::AllCycled() const {
    return AllFamilies([](const TRSndFamilly& family) { return family.PassDone(); });
}

bool TRSndSequence::AllLongCycled() const {
    return AllFamilies(
        [](const TRSndFamilly& family) { return !family.FIsLong || family.PassDone(); });
}

bool TRSndSequence::AnyPadActive() const {
    return !AllFamilies(
        [](const TRSndFamilly& family) { return !(family.FIsPad && family.Active()); });
}

bool TRSndSequence::AllSilent() const {
    return AllFamilies([](const TRSndFamilly& family) { return family.BetweenSounds(); });
}

float TRSndSequence::MinProgress() const {
    float least = 1.0F;
    for (const auto& family : FFamilies) {
        if (family->CanDraw() && !family->FIsShuffle) {
            least = std::min(least, family->Progress());
        }
    }
    return least;
}

// ---- Sequence decisions ----

bool TRSndSequence::CheckFinish(bool Ended) {
    const SoundLock lock;
    if (!Ended) {
        --FSilentFamilies;
        return false;
    }
    ++FSilentFamilies;
    // 0.8 in extended precision: the single nearest 4/5 lies above it, so 4 of 5 passes.
    if (AllSilent() && static_cast<long double>(MinProgress()) > 0.8L) {
        return FinishAll();
    }
    if (FSilentFamilies == DrawingFamilies() && FLongPending == 0 && FPadPending == 0 &&
        FShufflePending >= 0 && FShufflePending <= std::max(FShuffleTotal - 2, 1)) {
        return FinishAll();
    }
    return false;
}

void TRSndSequence::CycleStarting(const TRSndFamilly& family) {
    FPadCycling += family.FIsPad ? 1 : 0;
    FLongCycling += family.FIsLong ? 1 : 0;
    FShuffleCycling += family.FIsShuffle ? 1 : 0;
}

void TRSndSequence::LongNearEnd() {
    ++FLongNearEnd;
}

bool TRSndSequence::FinishAll() {
    ForDrawingFamilies([](TRSndFamilly& family) { family.FinishNow(); });
    return true;
}

void TRSndSequence::RequestFinishAll() {
    ForDrawingFamilies([](TRSndFamilly& family) { family.RequestFinish(true); });
}

bool TRSndSequence::LongCycleDone(bool First) {
    const SoundLock lock;
    --FLongCycling;
    if (First) {
        --FLongPending;
    }
    if (SettledButCycling() && FPadCycling <= 2) {
        RequestFinishAll();
    }
    return false;
}

bool TRSndSequence::PadCycleDone(bool First) {
    const SoundLock lock;
    --FPadCycling;
    if (First) {
        --FPadPending;
    }
    if (AllSettled() && FPadCycling <= 2) {
        RequestFinishAll();
    }
    return !AllSettled();
}

bool TRSndSequence::ShuffleCycleDone(bool First) {
    const SoundLock lock;
    --FShuffleCycling;
    if (First) {
        --FShufflePending;
    }
    if (SettledButCycling() && FPadCycling <= 2) {
        RequestFinishAll();
    }
    return FLongNearEnd < std::max(FLongTotal / 2, 1) || FShufflePending != 0;
}

// ---- Family ----

float TRSndFamilly::Progress() const {
    const auto count = static_cast<std::int32_t>(FMembers.size());
    if (FPassDone || FEndedInCycle > count || count == 0) {
        return 1.0F;
    }
    if (FMode == 1) {
        return FEndedInCycle >= 1 ? 1.0F : 0.0F;
    }
    return static_cast<float>(static_cast<double>(FEndedInCycle) / static_cast<double>(count));
}

void TRSndFamilly::SoundStarting(TRSound& Member) {
    const SoundLock lock;
    FBetweenSounds = false;
    FSounding = &Member;
    if (!AutoAdvance) {
        return;
    }
    FSequence->CheckFinish(false);
    if (FEndedInCycle == 0) { // the first sound of a cycle
        FSequence->CycleStarting(*this);
    }
}

void TRSndFamilly::RequestFinish(bool Value) {
    const SoundLock lock;
    if (!AutoAdvance) {
        return;
    }
    if (Value && !FFinish) {
        TraceFamily(TraceKind::FinishRequest, *this);
    }
    FFinish = Value;
    if (!FSequence->AllSettled() || !FFinish) {
        return;
    }
    const bool insideCycle = (FIsLong || FIsShuffle) && FEndedInCycle != 0;
    if (FIsPad || insideCycle) {
        return; // meets FFinish at its cycle end
    }
    EndWhileWaiting();
}

void TRSndFamilly::FinishNow() {
    const SoundLock lock;
    if (!AutoAdvance) {
        return;
    }
    if (!FFinish) {
        TraceFamily(TraceKind::FinishRequest, *this);
    }
    FFinish = true;
    EndWhileWaiting();
}

// A family waiting out a delay ends at once; one that is sounding keeps FFinish
// and meets it at its next cycle end. Its member sounds are idle, so its lists
// are left as they are.
void TRSndFamilly::EndWhileWaiting() {
    if (!FWorker || !FWorker->FCounting) {
        return;
    }
    QuitWorker(0);
    TraceFamily(TraceKind::FamilyFinish, *this);
    OnEnd();
}

// Whether this cycle end is the end of the first cycle since Start.
bool TRSndFamilly::FirstCycleEnded() {
    if (FFirstCycle) {
        FFirstMark = true;
    }
    return FFirstMark == FFirstCycle;
}

// Sets or clears FFinish at a cycle end. finishAll: this member end made
// CheckFinish finish all families.
void TRSndFamilly::DecideCycleEnd(bool finishAll) {
    const bool first = FirstCycleEnded();
    bool goOn = false;
    if (FIsLong) {
        FFinish = true;
        FSequence->LongCycleDone(first);
    } else if (FIsShuffle) {
        FFinish = true;
        goOn = FSequence->ShuffleCycleDone(first);
    } else if (FIsPad) {
        FSequence->PadCycleDone(first);
    } else {
        goOn = true;
    }
    if (FSequence->AllCycled()) {
        FFinish = true;
    }
    if (FIsShuffle) {
        goOn = goOn || FSequence->AnyPadActive() || !FSequence->AllLongCycled();
    }
    if (FIsPad) {
        FFinish = FFinish && FSequence->AllLongCycled();
    } else if (goOn) {
        FFinish = false;
    }
    if (finishAll) {
        FFinish = true;
    }
}

} // namespace vorlane

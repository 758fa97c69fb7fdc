#include "sound/DelayedSound.h"

#include "sound/Family.h"
#include "sound/Immortal.h"
#include "sound/LiveRegistry.h"
#include "sound/SequencerTrace.h"
#include "sound/Sound.h"
#include "sound/SoundLock.h"
#include "sound/TimeUnits.h"

#include <algorithm>
#include <utility>

namespace vorlane {
namespace {

LiveRegistry<DelayedSound>& LiveWorkers() {
    static Immortal<LiveRegistry<DelayedSound>> workers;
    return workers.Get();
}

} // namespace

std::shared_ptr<DelayedSound> DelayedSound::Create() {
    return std::make_shared<DelayedSound>(CreateKey());
}

DelayedSound::DelayedSound(CreateKey) {
    const SoundLock lock;
    FLiveId = LiveWorkers().Add(this);
}

DelayedSound::~DelayedSound() {
    const SoundLock lock;
    Disarm();
    LiveWorkers().Remove(FLiveId);
}

void DelayedSound::Lock() {
    SoundLock::Mutex().lock();
}

void DelayedSound::Unlock() {
    SoundLock::Mutex().unlock();
}

void DelayedSound::SendAndUnlock(std::uint8_t command) {
    FCommand = command;
    HandleCommand();
    SoundLock::Mutex().unlock();
}

void DelayedSound::HandleCommand() {
    const auto command = FCommand;
    FCommand = kNone;
    if (command == kQuit || FTerminated) {
        Quit();
        return;
    }
    switch (command) {
    case kPause:
        PauseDelay();
        break;
    case kResume:
        ResumeDelay();
        break;
    case kStart:
        StartDelay();
        break;
    default:
        break;
    }
}

// Ends without firing; a timer callback already under way finds it unregistered.
void DelayedSound::Quit() {
    Disarm();
    LiveWorkers().Remove(FLiveId);
}

// A second pause, or a pause while Idle, changes nothing.
void DelayedSound::PauseDelay() {
    if (FCounting && !FIdle) {
        const auto elapsed = audio::EngineTime() - FStartTick;
        FRemaining -= std::min(elapsed, FRemaining);
        Disarm();
    }
    FIdle = true;
}

// Only a paused delay is re-armed: a resume while counting would otherwise
// restart the whole remaining time.
void DelayedSound::ResumeDelay() {
    if (FCounting && FIdle) {
        FStartTick = audio::EngineTime();
        ArmDeadline();
    }
}

// A delay above 0 counts. A delay of 0 does not: it fires at the current frame
// and the worker stays as it was (Idle, or counting when a delay was running,
// whose timer it replaces). It still fires in the timer callback, never inside
// the sender, and a quit before that frame cancels it.
void DelayedSound::StartDelay() {
    FStartTick = audio::EngineTime();
    if (FDelay == 0) {
        FIdle = true;
        ArmTimer(FStartTick);
    } else {
        FCounting = true;
        FRemaining = FramesOfMilliseconds(FDelay);
        ArmDeadline();
    }
    if (FFamily != nullptr) {
        TraceFamily(TraceKind::Delay, *FFamily, FStartSound ? FSound : nullptr, FDelay,
                    FStartTick + FramesOfMilliseconds(FDelay));
    }
}

void DelayedSound::ArmDeadline() {
    FDeadline = FStartTick + FRemaining;
    ArmTimer(FDeadline);
    FIdle = false;
}

void DelayedSound::ArmTimer(std::uint64_t frame) {
    Disarm();
    FTimer = audio::TimerSet(frame, DeadlineProc, LiveRegistry<DelayedSound>::UserValue(FLiveId));
}

void DelayedSound::Disarm() {
    if (FTimer != 0) {
        audio::TimerRemove(FTimer);
        FTimer = 0;
    }
}

void DelayedSound::DeadlineProc(audio::TimerHandle timer, void* user) {
    const SoundLock lock;
    auto* worker = LiveWorkers().Find(LiveRegistry<DelayedSound>::IdOf(user));
    // Late: the worker has quit, or its delay was paused or replaced meanwhile.
    if (worker == nullptr || worker->FTimer != timer) {
        return;
    }
    const auto keep = worker->shared_from_this(); // Fire may make the family drop it
    worker->DeadlinePassed();
}

void DelayedSound::DeadlinePassed() {
    FTimer = 0;
    if (!FIdle) { // a counted delay is over; a start of 0 leaves the state as it was
        FCounting = false;
        FRemaining = 0;
        FIdle = true;
    }
    Fire();
}

// FSound is taken first: a member that ends as it starts has its family send
// the next start before Play returns.
void DelayedSound::Fire() {
    auto* sound = std::exchange(FSound, nullptr);
    if (sound != nullptr && FStartSound) {
        TraceFamily(TraceKind::MemberStart, *FFamily, sound);
        FFamily->SoundStarting(*sound);
        sound->Play();
    } else if (FFamily != nullptr) {
        FFamily->Finished();
    }
}

} // namespace vorlane

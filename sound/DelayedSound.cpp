#include "sound/DelayedSound.h"

#include "sound/Family.h"
#include "sound/Immortal.h"
#include "sound/LiveRegistry.h"
#include "sound/SequencerTrace.h"
#include "sound/Sound.h"
#include "sound/SoundLock.h"
#include "sound/TimeUnits.h"

#include <algorithm>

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

// A delay of 0 counts too, for no frames: it fires in the timer callback at the
// current frame, and until then a pause holds it and a quit cancels it.
void DelayedSound::StartDelay() {
    FCounting = true;
    FRemaining = FramesOfMilliseconds(FDelay);
    FStartTick = audio::EngineTime();
    ArmDeadline();
    if (FFamily != nullptr) {
        TraceFamily(TraceKind::Delay, *FFamily, FStartSound ? FSound : nullptr, FDelay, FDeadline);
    }
}

void DelayedSound::ArmDeadline() {
    Disarm();
    FDeadline = FStartTick + FRemaining;
    FTimer =
        audio::TimerSet(FDeadline, DeadlineProc, LiveRegistry<DelayedSound>::UserValue(FLiveId));
    FIdle = false;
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
    FCounting = false;
    FRemaining = 0;
    FIdle = true;
    Fire();
}

void DelayedSound::Fire() {
    if (FSound != nullptr && FStartSound) {
        TraceFamily(TraceKind::MemberStart, *FFamily, FSound);
        FFamily->SoundStarting();
        FSound->Play();
    } else if (FFamily != nullptr) {
        FFamily->Finished();
    }
    FSound = nullptr;
}

} // namespace vorlane

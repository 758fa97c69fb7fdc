#pragma once

#include "audio/output/AudioOutput.h"

#include <cstdint>
#include <memory>

namespace vorlane {

class TRSndFamilly;
class TRSound;

// A family's delayed-start worker: waits out the delay before the family's next
// member, can be paused and resumed in the middle of it, and when it is over
// starts the member or ends the family. It has no thread of its own: its wait
// is a timer of the output layer on engine time, so delays are exact to the
// frame, and a command is handled as it is sent. Firing always happens in the
// timer callback (a start of 0 too, at the current frame, without counting),
// never inside the sender, under the sound lock.
//
// States (FIdle, FCounting): Idle (idle, not counting), Counting (a timer is
// set), Paused (idle, counting).
class DelayedSound : public std::enable_shared_from_this<DelayedSound> {
    struct CreateKey {
        explicit CreateKey() = default;
    };

public:
    enum Command : std::uint8_t {
        kNone = 0,
        kQuit = 1, // always after Terminate
        kPause = 2,
        kResume = 3,
        kStart = 4, // wait FDelay, then start FSound (FStartSound) or end the family
    };

    // The family keeps the worker; a timer callback that is running keeps it
    // alive too, until it has fired.
    static std::shared_ptr<DelayedSound> Create();
    explicit DelayedSound(CreateKey);
    DelayedSound(const DelayedSound&) = delete;
    DelayedSound& operator=(const DelayedSound&) = delete;
    ~DelayedSound();

    // Sender protocol: Lock, write FFamily, FDelay, FSound, FStartSound as
    // needed, SendAndUnlock(command). The worker's lock is the sound lock.
    void Lock();
    void Unlock(); // without a command
    void SendAndUnlock(std::uint8_t command);
    // The terminate request that precedes every quit; after the quit the worker
    // does nothing more.
    void Terminate() { FTerminated = true; }

    std::uint64_t FDeadline = 0;  // engine frame at which the delay ends
    std::uint64_t FStartTick = 0; // engine frame at which the current stretch of waiting began
    std::uint64_t FRemaining = 0; // frames of the delay still to wait
    std::uint8_t FCommand = kNone;
    bool FCounting = false; // a delay is running or paused
    bool FIdle = true;      // no deadline armed
    TRSndFamilly* FFamily = nullptr;
    std::uint32_t FDelay = 0; // milliseconds asked for by the next start command
    TRSound* FSound = nullptr;
    bool FStartSound = false;

private:
    static void DeadlineProc(audio::TimerHandle timer, void* user);
    void HandleCommand();
    void Quit();
    void PauseDelay();
    void ResumeDelay();
    void StartDelay();
    void ArmDeadline();
    void ArmTimer(std::uint64_t frame);
    void Disarm();
    void DeadlinePassed();
    void Fire();

    audio::TimerHandle FTimer = 0;
    bool FTerminated = false;
    std::uint64_t FLiveId = 0; // how timers name this worker
};

} // namespace vorlane

#pragma once

#include "archive/Stream.h"
#include "sound/Event.h"
#include "sound/InitValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlane {

class DelayedSound;
class TRSound;
class TRSndSequence;

inline constexpr std::string_view FamilyClassName = "snd::Familly";

// Time must move: after this many cycles (or sequence passes) in a row in which
// no member yielded a frame and no delay was waited, they are taken to yield
// nothing ever (members drawn at random may yield nothing now and then).
inline constexpr std::int32_t kMaxEmptyCycles = 32;

// A family of a sequence: plays its member sounds one after another, through
// its delayed-start worker, cycle after cycle. Run-time operations take the
// sound lock.
class TRSndFamilly {
public:
    // A family belongs to its sequence from creation, whatever its record holds.
    explicit TRSndFamilly(TRSndSequence& sequence) : FSequence(&sequence) {}
    TRSndFamilly(const TRSndFamilly&) = delete;
    TRSndFamilly& operator=(const TRSndFamilly&) = delete;
    // Quits the worker, if any.
    ~TRSndFamilly();

    // Reads a family record. Members are looked up in the sequence by name; each
    // found member's end is bound to this family once the whole record is read,
    // so a record that fails part-way leaves every sound as it was. False for a
    // record of another class: nothing more is read, and the family stays empty.
    bool LoadFromStream(Stream& stream);

    // Called by the sequence.
    void Start();
    void Stop();
    void Pause();
    void Resume();
    void SetVolume(std::uint32_t TimeMs, float Level);

    // Raised by a member sound when it has finished: draws the next member and
    // sends the worker its delay, or ends the cycle.
    void SoundEnded(std::uint32_t sync, std::uint32_t channel, std::uint32_t data);
    // Run by the worker when it ends the family.
    void Finished();
    // Run by the worker just before it starts Member.
    void SoundStarting(TRSound& Member);
    // The next member: in order, at random, or shuffled; null when there is none.
    TRSound* PickNext();
    // True when the family has a member to draw.
    bool CanDraw() const;

    // Auto advance: finish at the next cycle end, or at once when waiting.
    void RequestFinish(bool Value);
    void FinishNow();
    // How far the current cycle has come, 0 to 1.
    float Progress() const;
    bool IsPlain() const { return !FIsPad && !FIsLong && !FIsShuffle; }

    std::vector<TRSound*> FMembers;              // found by name, in record order; not owned
    std::vector<std::string> FMemberNames;       // as stored, found or not
    std::unique_ptr<TRSndInitValue> FVolume;     // level offset
    std::unique_ptr<TRSndInitValue> FLoopCount;  // repeats of the cycle; -1 endless
    std::unique_ptr<TRSndInitValue> FStartDelay; // seconds
    std::unique_ptr<TRSndInitValue> FCycleDelay; // seconds
    std::unique_ptr<TRSndInitValue> FSoundDelay; // seconds
    std::int32_t FMode = -1;                     // 0 in order, 1 random, 2 shuffle
    std::string FName;
    TRSndSequence* FSequence; // never null; not owned
    // The kind: at most one is set; none makes a plain family.
    bool FIsPad = false;
    bool FIsLong = false;
    bool FIsShuffle = false;
    std::int32_t FNearEndCount = 0; // long families only

    // Raised when the family has finished.
    Event<> OnEnd;

    // Run-time state that the sequence and the tests read.
    bool PassDone() const { return FPassDone; }
    bool Active() const { return FActive; }
    bool BetweenSounds() const { return FBetweenSounds; }
    bool RunTookTime() const { return FRunTookTime; }
    std::int32_t EndedInCycle() const { return FEndedInCycle; }
    bool HasWorker() const { return FWorker != nullptr; }
    // What the sequence gives each play: its level with the player's on top,
    // its time scale; the loop count and level are drawn again.
    void PrepareRun(float OuterLevel, float TimeFactor);

private:
    std::vector<TRSound*> FPlayed;         // drawn in the current pass; not owned
    std::vector<TRSound*> FPending;        // not yet drawn in the current pass; not owned
    std::int32_t FLoopsLeft = 0;           // cycles still to go after the current one
    std::shared_ptr<DelayedSound> FWorker; // null when not running
    float FLevel = 0.0F;                   // level offset drawn at start
    std::int32_t FEndedInCycle = 0;        // member sounds ended in the current cycle
    bool FFinish = false;                  // Auto advance: finish at the next cycle end
    bool FFirstCycle = false;
    bool FFirstMark = false;
    bool FPassDone = false;      // a full pass over the members since Start
    bool FActive = false;        // from Start until the family ends or stops
    float FOuterLevel = 0.0F;    // sequence level plus player level
    float FTimeFactor = 0.0F;    // the sequence's time scale
    bool FInitialised = false;   // loop count and level drawn in this run
    bool FBetweenSounds = false; // a member has ended, the next has not started
    // Time must move: the member started last; whether a member yielded a frame
    // or a delay was waited in this cycle, and since Start; empty cycles in a row.
    TRSound* FSounding = nullptr;
    bool FCycleTookTime = false;
    bool FRunTookTime = false;
    std::int32_t FEmptyCycles = 0;

    void InitialiseRun();
    void FillPending();
    TRSound* TakePending(std::size_t index);
    void SwapListsWhenPassDone();
    bool EndCycle(DelayedSound& worker, TRSound* next, bool finishAll);
    void ScheduleNextSound(DelayedSound& worker, TRSound* next);
    void SetDelay(DelayedSound& worker, std::uint32_t milliseconds);
    bool CycleWasEmpty();
    void DecideCycleEnd(bool finishAll);
    bool FirstCycleEnded();
    void EndWhileWaiting();
    void QuitWorker(std::uint32_t delay);
    void SetMemberLevel(TRSound* member) const;
};

// "pad", "long", "shuffle" or "plain".
std::string_view FamilyKind(const TRSndFamilly& family);

} // namespace vorlane

#pragma once

#include "archive/Stream.h"
#include "sound/Event.h"
#include "sound/Family.h"
#include "sound/InitValue.h"
#include "sound/Sound.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlane {

inline constexpr std::string_view SequenceClassName = "snd::Sequence";

// One music track: sounds, and families that play them side by side. Run-time
// operations take the sound lock.
class TRSndSequence {
public:
    // OnEnd starts bound to NotifyWindow.
    TRSndSequence();
    TRSndSequence(const TRSndSequence&) = delete;
    TRSndSequence& operator=(const TRSndSequence&) = delete;
    ~TRSndSequence();

    // Reads a sequence file from its first byte. A wrong tag, format or class
    // name leaves the sequence empty. A damaged stream raises FormatError; the
    // sounds and families read completely before the damage stay.
    void LoadFromStream(Stream& stream);

    // The first sound read that is named exactly Name, or null.
    TRSound* FindSound(std::string_view name) const;

    // Starts every family; PlayerLevel is the player's volume level. A sequence
    // with no family that has a member to draw ends at once.
    void Play(float PlayerLevel);
    // Stops every family; raises no OnEnd.
    void Stop();
    void Pause();
    void Resume();
    // A new player level, slid over TimeMs.
    void SetVolume(std::uint32_t TimeMs, float Level);

    // Raised by a family when it has finished: the sequence repeats or ends.
    void FamilyFinished();
    // The default OnEnd: posts the front end's end-of-track handler.
    void NotifyWindow();

    // Auto advance bookkeeping.
    bool CheckFinish(bool Ended);
    bool LongCycleDone(bool First);
    bool PadCycleDone(bool First);
    bool ShuffleCycleDone(bool First);
    // A family starts a cycle's first sound; a long family reached its mark.
    void CycleStarting(const TRSndFamilly& family);
    void LongNearEnd();
    bool AllSettled() const;
    bool SettledButCycling() const;
    bool AllCycled() const;
    bool AllLongCycled() const;
    bool AnyPadActive() const;
    bool AllSilent() const;
    float MinProgress() const;
    // The families with a member to draw: the others end as they start and count
    // for nothing, so the sequence plays as it would without them.
    std::int32_t DrawingFamilies() const;

    std::vector<std::unique_ptr<TRSound>> FSounds;
    std::vector<std::unique_ptr<TRSndFamilly>> FFamilies;
    std::string FName;
    std::unique_ptr<TRSndInitValue> FLoopCount; // repeats of the whole sequence
    std::unique_ptr<TRSndInitValue> FTimeScale; // factor on the families' delays
    std::unique_ptr<TRSndInitValue> FVolume;    // level
    std::uint16_t FProjectId = 0;               // that of the last sound read
    std::int32_t FLongTotal = 0;
    std::int32_t FShuffleTotal = 0;
    std::int32_t FPadTotal = 0;

    // Raised when the sequence has ended.
    Event<> OnEnd;

private:
    float FLevel = 0.0F;         // drawn at play
    std::int32_t FLoopsLeft = 0; // repeats still to go; -1 endless
    float FPlayerLevel = 0.0F;
    float FTimeFactor = 0.0F;         // drawn at play
    std::int32_t FActiveFamilies = 0; // not yet finished in this pass
    std::int32_t FEmptyPasses = 0;    // in a row, in which no family took time
    // Auto advance counters.
    std::int32_t FLongCycling = 0;
    std::int32_t FLongPending = 0;
    std::int32_t FShuffleCycling = 0;
    std::int32_t FShufflePending = 0;
    std::int32_t FPadCycling = 0;
    std::int32_t FPadPending = 0;
    std::int32_t FLongNearEnd = 0;
    std::int32_t FSilentFamilies = 0;

    void ReadSounds(Stream& stream);
    void ReadFamilies(Stream& stream);
    void ResetCounters();
    void StartFamily(TRSndFamilly& family);
    bool PassWasEmpty();
    bool FinishAll();
    void RequestFinishAll();
    // Over the drawing families only.
    template <typename Predicate> bool AllFamilies(Predicate predicate) const;
    template <typename Action> void ForDrawingFamilies(Action action);

    // Families bind their members by name: with many members and sounds, a scan
    // for each member would make reading quadratic. Views the sounds' names.
    std::unordered_map<std::string_view, TRSound*> FSoundsByName;
};

} // namespace vorlane

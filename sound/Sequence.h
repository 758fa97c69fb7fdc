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
#include <vector>

namespace vorlane {

inline constexpr std::string_view SequenceClassName = "snd::Sequence";

// One music track: sounds, and families that play them.
class TRSndSequence {
public:
    TRSndSequence() = default;
    TRSndSequence(const TRSndSequence&) = delete;
    TRSndSequence& operator=(const TRSndSequence&) = delete;
    ~TRSndSequence();

    // Reads a sequence file from its first byte. A wrong tag, format or class
    // name leaves the sequence empty. A damaged stream raises FormatError; the
    // sounds and families read completely before the damage stay.
    void LoadFromStream(Stream& stream);

    // The first sound named exactly Name, or null.
    TRSound* FindSound(std::string_view name) const;
    // Appends the sounds with SoundId when ProjectId is this sequence's.
    void CollectSounds(std::uint16_t soundId, std::uint16_t projectId,
                       std::vector<TRSound*>& list) const;

    // Raised by a family when it has finished.
    void FamilyFinished();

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
    void ReadSounds(Stream& stream);
    void ReadFamilies(Stream& stream);
};

} // namespace vorlane

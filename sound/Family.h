#pragma once

#include "archive/Stream.h"
#include "sound/Event.h"
#include "sound/InitValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlane {

class TRSound;
class TRSndSequence;

inline constexpr std::string_view FamilyClassName = "snd::Familly";

// A family of a sequence: plays its member sounds one after another.
class TRSndFamilly {
public:
    TRSndFamilly() = default;
    TRSndFamilly(const TRSndFamilly&) = delete;
    TRSndFamilly& operator=(const TRSndFamilly&) = delete;
    ~TRSndFamilly();

    // Reads a family record. Members are looked up in the sequence by name; each
    // found member's end is bound to this family once the whole record is read,
    // so a record that fails part-way leaves every sound as it was.
    void LoadFromStream(Stream& stream, TRSndSequence& sequence);

    // Raised by a member sound when it has finished.
    void SoundEnded(std::uint32_t sync, std::uint32_t channel, std::uint32_t data);

    std::vector<TRSound*> FMembers;              // found by name, in record order; not owned
    std::vector<std::string> FMemberNames;       // as stored, found or not
    std::unique_ptr<TRSndInitValue> FVolume;     // level offset
    std::unique_ptr<TRSndInitValue> FLoopCount;  // repeats of the cycle; -1 endless
    std::unique_ptr<TRSndInitValue> FStartDelay; // seconds
    std::unique_ptr<TRSndInitValue> FCycleDelay; // seconds
    std::unique_ptr<TRSndInitValue> FSoundDelay; // seconds
    std::int32_t FMode = -1;                     // 0 in order, 1 random, 2 shuffle
    std::string FName;
    TRSndSequence* FSequence = nullptr;
    // The kind: at most one is set; none makes a plain family.
    bool FIsPad = false;
    bool FIsLong = false;
    bool FIsShuffle = false;
    std::int32_t FNearEndCount = 0; // long families only

    // Raised when the family has finished.
    Event<> OnEnd;
};

} // namespace vorlane

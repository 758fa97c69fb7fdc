/*
 * Turns a stored record into a family: names are resolved against the sequence's sounds, then the
 * kind is derived from name, mode and stored count. The sequence's sounds must be there first,
 * since a name is looked up only once, as it is read.
 */
#include "sound/Family.h"

#include "archive/MessageBoxes.h"
#include "archive/StringReaders.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"

#include <algorithm>
#include <limits>

namespace vorlane {
namespace {

// Needs FName and FMode already read. The name wins over the mode, so a shuffled "PAD" is a pad.
void SetKind(TRSndFamilly& family, std::uint32_t storedCount) {
    if (family.FName == "PAD" || family.FName == "EFXPAD") {
        family.FIsPad = true;
    } else if (family.FMode == 0) {
        if (storedCount < 3) {
            family.FIsPad = true;
        } else {
            family.FIsLong = true;
            // Widened to 64 bits because the product can overflow 32. Rounds down: 7 stored names
            // give 56 / 10 = 5.
            const auto nearEnd = static_cast<std::int64_t>(storedCount) * 8 / 10;
            family.FNearEndCount = static_cast<std::int32_t>(
                std::min<std::int64_t>(nearEnd, std::numeric_limits<std::int32_t>::max()));
        }
    } else if (family.FMode == 2) {
        family.FIsShuffle = true;
    }
}

} // namespace

bool TRSndFamilly::LoadFromStream(Stream& stream) {
    if (ReadSizedString(stream) != FamilyClassName) {
        return false;
    }
    FName = ReadSizedString(stream);
    const auto count = ReadU32(stream);
    // No reserve: every name takes bytes, so an absurd count ends at the stream's end.
    for (std::uint32_t i = 0; i < count; ++i) {
        FMemberNames.push_back(ReadSizedString(stream));
        // A name without a sound stays in FMemberNames only; a repeated name adds its sound again.
        if (auto* sound = FSequence->FindSound(FMemberNames.back())) {
            FMembers.push_back(sound);
        }
    }
    FMode = ReadI32(stream);
    SetKind(*this, count);
    if (ReadU8(stream) != 0) {
        ReadSizedString(stream); // unused
    }
    FVolume = ReadOptionalValue(stream);
    FLoopCount = ReadOptionalValue(stream);
    FStartDelay = ReadOptionalValue(stream);
    FSoundDelay = ReadOptionalValue(stream);
    FCycleDelay = ReadOptionalValue(stream);
    // What follows a positive trailing count is unknown: the family stops here.
    if (ReadI32(stream) > 0) {
        ShowMessage("Vorlane - music player", "???");
    }
    // Binding replaces the earlier target, so a sound named by two families reports to the one
    // bound last.
    for (auto* member : FMembers) {
        member->OnEnd.Bind(*this, &TRSndFamilly::SoundEnded);
    }
    return true;
}

} // namespace vorlane

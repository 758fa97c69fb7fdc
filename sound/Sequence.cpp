#include "sound/Sequence.h"

#include "archive/StringReaders.h"
#include "sound/StreamHeader.h"

namespace vorlane {

void TRSndSequence::LoadFromStream(Stream& stream) {
    if (ReadStreamHeader(stream) != ObjectStreamFormat ||
        ReadSizedString(stream) != SequenceClassName) {
        return;
    }
    FName = ReadSizedString(stream);
    FVolume = ReadOptionalValue(stream);
    FLoopCount = ReadOptionalValue(stream);
    FTimeScale = ReadOptionalValue(stream);
    ReadSounds(stream);
    ReadFamilies(stream);
}

void TRSndSequence::ReadSounds(Stream& stream) {
    const auto count = ReadU32(stream);
    for (std::uint32_t i = 0; i < count; ++i) {
        Skip(stream, 4);
        // Any other class is taken to have no body: the stream carries no length.
        if (ReadSizedString(stream) != SoundClassName) {
            continue;
        }
        auto sound = std::make_unique<TRSound>();
        sound->LoadFromStream(stream);
        FProjectId = sound->FProjectId;
        FSoundsByName.try_emplace(sound->FName, sound.get()); // the first of a name wins
        FSounds.push_back(std::move(sound));
    }
}

void TRSndSequence::ReadFamilies(Stream& stream) {
    const auto count = ReadU32(stream);
    for (std::uint32_t i = 0; i < count; ++i) {
        Skip(stream, 4);
        auto family = std::make_unique<TRSndFamilly>(*this);
        // A record of another class stays as an empty family, where it is stored;
        // having nothing to draw, it takes no part in playing.
        family->LoadFromStream(stream);
        family->OnEnd.Bind(*this, &TRSndSequence::FamilyFinished);
        FPadTotal += family->FIsPad ? 1 : 0;
        FShuffleTotal += family->FIsShuffle ? 1 : 0;
        FLongTotal += family->FIsLong ? 1 : 0;
        FFamilies.push_back(std::move(family));
    }
}

TRSound* TRSndSequence::FindSound(std::string_view name) const {
    const auto found = FSoundsByName.find(name);
    return found != FSoundsByName.end() ? found->second : nullptr;
}

} // namespace vorlane

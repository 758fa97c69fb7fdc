#include "sound/Project.h"

#include "archive/StringReaders.h"
#include "sound/StreamHeader.h"

namespace vorlane {

void TRSndProject::LoadFromStream(Stream& stream) {
    if (ReadStreamHeader(stream) != ObjectStreamFormat ||
        ReadSizedString(stream) != ProjectClassName) {
        return;
    }
    const auto count = ReadU32(stream);
    Skip(stream, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Any other class is taken to have no body: the stream carries no length.
        if (ReadSizedString(stream) != SoundClassName) {
            continue;
        }
        auto sound = std::make_unique<TRSound>();
        sound->LoadFromStream(stream);
        Skip(stream, 4);
        if (FSounds.empty()) {
            FProjectId = sound->FProjectId;
        }
        FSounds.push_back(std::move(sound));
    }
}

} // namespace vorlane

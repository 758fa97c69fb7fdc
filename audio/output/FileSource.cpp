/*
 * Picks a decoder by content: the first four bytes are read through a copy of the caller's file
 * record, then matched against the two known tags.
 */
#include "audio/output/FileSource.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/OggSource.h"
#include "audio/output/WavSource.h"

#include <array>
#include <cstring>

namespace vorlane::audio {

SourceResult OpenFileSource(const UserFile& file) {
    UserFile probe = file;
    if (!probe.Seek(0)) {
        return {nullptr, kErrorFileOpen};
    }
    std::array<std::byte, 4> magic{};
    // A file shorter than four bytes is an unknown format, not a failed open.
    if (probe.Read(magic) != magic.size()) {
        return {nullptr, kErrorFileForm};
    }
    // Undoes the four-byte read, so the decoder meets the tag again.
    if (!probe.Seek(0)) {
        return {nullptr, kErrorFileOpen};
    }
    if (std::memcmp(magic.data(), "RIFF", 4) == 0) {
        return WavSource::Open(probe);
    }
    if (std::memcmp(magic.data(), "OggS", 4) == 0) {
        return OggSource::Open(probe);
    }
    return {nullptr, kErrorFileForm};
}

} // namespace vorlane::audio

/*
 * Serves a byte vector to the audio output layer as if it were a file. Open and OpenKept rewind
 * and pass this object as the user value, which the callbacks turn back into the MemoryFile whose
 * position and counters they update. The object must therefore stay in place while a stream can
 * still call back.
 */
#include "tools/writers/MemoryFile.h"

#include <algorithm>
#include <cstring>

namespace vorlane::tools {
namespace {

MemoryFile& From(void* user) {
    return *static_cast<MemoryFile*>(user);
}

void Close(void* user) {
    ++From(user).closeCount;
}

std::uint64_t Length(void* user) {
    return From(user).bytes.size();
}

std::uint32_t Read(void* buffer, std::uint32_t length, void* user) {
    MemoryFile& file = From(user);
    const auto size = static_cast<std::uint64_t>(file.bytes.size());
    // A position past the end counts as the end: at 120 of 100 bytes the read returns 0 and copies
    // nothing.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(length, size - std::min(file.position, size)));
    if (count > 0) {
        std::memcpy(buffer, file.bytes.data() + file.position, count);
    }
    file.position += count;
    file.bytesRead += count;
    return count;
}

bool Seek(std::uint64_t offset, void* user) {
    From(user).position = offset;
    return true;
}

} // namespace

const audio::FileProcs kMemoryFileProcs = {Close, Length, Read, Seek};

audio::Handle MemoryFile::Open(std::uint32_t flags) {
    position = 0;
    return audio::StreamCreateFileUser(audio::kFileSystemNoBuffer, flags, kMemoryFileProcs, this);
}

audio::Handle MemoryFile::OpenKept(std::string_view key, std::uint32_t flags) {
    position = 0;
    return audio::StreamCreateFileUserKept(audio::kFileSystemNoBuffer, flags, kMemoryFileProcs,
                                           this, key);
}

} // namespace vorlane::tools

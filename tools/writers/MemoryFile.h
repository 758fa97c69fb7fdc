#pragma once

#include "audio/output/AudioOutput.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlane::tools {

// Bytes in memory served through the output layer's file callbacks, with a
// count of close calls, for fixtures and benchmarks.
struct MemoryFile {
    std::vector<std::byte> bytes;
    std::uint64_t position = 0;
    int closeCount = 0;

    // The stream over this file, made with StreamCreateFileUser.
    audio::Handle Open(std::uint32_t flags = 0);
};

// close, length, read, seek over a MemoryFile given as the user value.
extern const audio::FileProcs kMemoryFileProcs;

} // namespace vorlane::tools

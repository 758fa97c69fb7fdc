#pragma once

#include "audio/output/AudioOutput.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorlane::tools {

// Bytes in memory served through the output layer's file callbacks, with counts
// of close calls and bytes read, for fixtures and benchmarks.
struct MemoryFile {
    std::vector<std::byte> bytes;
    std::uint64_t position = 0;
    int closeCount = 0;
    std::uint64_t bytesRead = 0;

    // The stream over this file, made with StreamCreateFileUser.
    audio::Handle Open(std::uint32_t flags = 0);
    // The same with StreamCreateFileUserKept.
    audio::Handle OpenKept(std::string_view key, std::uint32_t flags = 0);
};

// close, length, read, seek over a MemoryFile given as the user value.
extern const audio::FileProcs kMemoryFileProcs;

} // namespace vorlane::tools

#pragma once

#include "audio/output/AudioOutput.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlane::audio {

// A file seen through the caller's FileProcs, with the position tracked here
// (the callbacks only know absolute seeks).
class UserFile {
public:
    UserFile(const FileProcs& procs, void* user) : procs_(procs), user_(user) {}

    // Reads until buffer is full or the file delivers nothing more; returns the
    // bytes read.
    std::size_t Read(std::span<std::byte> buffer);
    bool Seek(std::uint64_t offset);
    std::uint64_t Position() const { return position_; }
    std::uint64_t Length() const { return procs_.length(user_); }

private:
    FileProcs procs_;
    void* user_;
    std::uint64_t position_ = 0;
};

} // namespace vorlane::audio

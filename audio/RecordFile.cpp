/*
 * Reads the archive file from a position of its own and stops at the bounds of one entry.
 */
#include "audio/RecordFile.h"

#include <algorithm>

namespace vorlane {

RecordFile::RecordFile(const std::string& path, std::int64_t entryOffset, std::int64_t entrySize)
    : file_(path), begin_(entryOffset), end_(entryOffset + std::max<std::int64_t>(entrySize, 0)) {}

std::size_t RecordFile::Read(std::span<std::byte> buffer) {
    // A position outside the entry reads nothing, which is why Seek can accept any value.
    if (position_ < begin_ || position_ >= end_) {
        return 0;
    }
    const auto count = std::min<std::int64_t>(end_ - position_, std::ssize(buffer));
    file_.Seek(position_);
    const auto got = file_.Read(buffer.first(static_cast<std::size_t>(count)));
    position_ += static_cast<std::int64_t>(got);
    return got;
}

} // namespace vorlane

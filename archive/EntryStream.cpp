/*
 * Maps reads in a window onto a shared base stream, which is repositioned before each read, so
 * several windows can take turns on it.
 */
#include "archive/EntryStream.h"

#include <algorithm>

namespace vorlane {

EntryStream::EntryStream(Stream& base, std::int64_t offset, std::int64_t size)
    : base_(base), offset_(std::max<std::int64_t>(offset, 0)),
      size_(std::clamp<std::int64_t>(size, 0, std::max<std::int64_t>(base.Size() - offset_, 0))) {}

std::size_t EntryStream::Read(std::span<std::byte> buffer) {
    // Seeking past the end is allowed: size 10 at position 12 gives 0, not -2.
    const auto left = std::max<std::int64_t>(size_ - position_, 0);
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
    base_.Seek(offset_ + position_);
    const auto got = base_.Read(buffer.first(count));
    position_ += static_cast<std::int64_t>(got);
    return got;
}

} // namespace vorlane

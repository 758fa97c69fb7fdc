/*
 * Serves reads from an owned byte vector, copying from the current position and advancing it by
 * what was copied.
 */
#include "archive/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace vorlane {

MemoryStream::MemoryStream(std::vector<std::byte> data, std::string name)
    : data_(std::move(data)), name_(std::move(name)) {}

std::size_t MemoryStream::Read(std::span<std::byte> buffer) {
    // A position past the end makes the difference negative and the clamp turns it into 0. Size 10
    // at position 7 with a buffer of 8 gives 3.
    const auto count = static_cast<std::size_t>(
        std::clamp<std::int64_t>(Size() - position_, 0, static_cast<std::int64_t>(buffer.size())));
    if (count > 0) {
        std::memcpy(buffer.data(), data_.data() + position_, count);
        position_ += static_cast<std::int64_t>(count);
    }
    return count;
}

} // namespace vorlane

#include "sound/StreamHeader.h"

#include <array>
#include <cstring>

namespace vorlane {

std::int32_t ReadStreamHeader(Stream& stream) {
    std::array<std::byte, StreamHeaderTag.size()> tag{};
    // Fewer bytes than the tag are no tag: the object stays empty, not damaged.
    if (stream.Read(tag) != tag.size() ||
        std::memcmp(tag.data(), StreamHeaderTag.data(), tag.size()) != 0) {
        return -1;
    }
    return static_cast<std::int32_t>(ReadU32(stream));
}

} // namespace vorlane

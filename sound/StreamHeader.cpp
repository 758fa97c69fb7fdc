#include "sound/StreamHeader.h"

#include <array>
#include <cstring>

namespace vorlane {

std::int32_t ReadStreamHeader(Stream& stream) {
    std::array<std::byte, StreamHeaderTag.size()> tag{};
    ReadExact(stream, tag);
    if (std::memcmp(tag.data(), StreamHeaderTag.data(), tag.size()) != 0) {
        return -1;
    }
    return static_cast<std::int32_t>(ReadU32(stream));
}

} // namespace vorlane

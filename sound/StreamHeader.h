#pragma once

#include "archive/Stream.h"

#include <cstdint>
#include <string_view>

namespace vorlane {

inline constexpr std::string_view StreamHeaderTag = "ubi/b0-l";
// Projects and sequences are read only in this format.
inline constexpr std::int32_t ObjectStreamFormat = 4;

// Reads the 8-byte tag; when it matches, reads and returns the format number
// that follows (12 bytes in all), otherwise returns -1 after the 8 bytes (or
// after what there is, when the stream ends within the tag).
std::int32_t ReadStreamHeader(Stream& stream);

} // namespace vorlane

#pragma once

#include "archive/Stream.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vorlane {

// The fixed start of sound.vlb: a u32 signature length (11), the signature text
// with its NUL, a 4-byte format word, then the root folder record.
inline constexpr std::uint32_t kSignatureLength = 11;
inline constexpr std::string_view kSignatureText = "UBI_BF_SIG";
inline constexpr std::int64_t kFormatWordOffset = 15;
inline constexpr std::int64_t kTreeOffset = 19;
inline constexpr std::array<std::byte, 4> kPlainFormWord{std::byte{1}, std::byte{0}, std::byte{0},
                                                         std::byte{0}};
inline constexpr std::array<std::byte, 4> kTrailerFormWord{std::byte{'V'}, std::byte{'L'},
                                                           std::byte{'M'}, std::byte{'P'}};

// Reads the 15 signature bytes from the stream's position: true when the length
// is 11 and the text up to the first NUL of the 11 bytes is exactly the signature.
// A stream too short to hold them does not match.
bool ReadSignature(Stream& stream);

} // namespace vorlane

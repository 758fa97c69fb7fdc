#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorlane::tools {

// Frames that go into the uncompressed prefix in front of the codes.
inline constexpr std::size_t kImaPrefixFrames = 10;

// The stored IMA ADPCM form of interleaved 16-bit samples (1 or 2 channels), as a
// bank's sample data: 16 bytes not used, each channel's start predictor (i16) and
// step index (u8) at 16 and 20, 5 bytes not used, the first 10 frames unchanged
// (20 bytes a channel), then the code bytes, the high 4 bits first (mono: two
// successive samples a byte; stereo: a frame a byte, first channel high). A mono
// sample count that leaves half a byte is padded with one repeated sample.
std::vector<std::byte> EncodeImaAdpcm(std::span<const std::int16_t> samples,
                                      std::uint32_t channels);

} // namespace vorlane::tools

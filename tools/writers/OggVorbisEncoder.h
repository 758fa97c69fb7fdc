#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorlane::tools {

// Encodes interleaved float samples (-1..1) as a complete Ogg Vorbis file with
// libvorbisenc (VBR, quality -0.1..1). The same input always gives the same
// bytes; decoding gives back exactly as many frames as were encoded.
std::vector<std::byte> EncodeOggVorbis(std::span<const float> interleaved, int channels,
                                       std::uint32_t rate, float quality = 0.4F);

} // namespace vorlane::tools

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlane::audio {

constexpr std::size_t kWavHeaderSize = 44;

// The canonical 44-byte header of a RIFF/WAVE PCM file ("fmt " chunk of 16
// bytes, then the "data" chunk header) for dataBytes bytes of samples.
std::array<std::byte, kWavHeaderSize> WavHeader(std::uint16_t channels, std::uint32_t rate,
                                                std::uint16_t bitsPerSample,
                                                std::uint32_t dataBytes);

} // namespace vorlane::audio

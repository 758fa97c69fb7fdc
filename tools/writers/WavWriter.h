#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorlane::tools {

// A RIFF/WAVE PCM file: the canonical 44-byte header, then data unchanged.
std::vector<std::byte> WavFile(std::uint16_t channels, std::uint32_t rate,
                               std::uint16_t bitsPerSample, std::span<const std::byte> data);

// 16-bit samples as little-endian bytes.
std::vector<std::byte> Pcm16Bytes(std::span<const std::int16_t> samples);

// A 16-bit PCM file of the given interleaved samples.
std::vector<std::byte> WavFile16(std::uint16_t channels, std::uint32_t rate,
                                 std::span<const std::int16_t> samples);

} // namespace vorlane::tools

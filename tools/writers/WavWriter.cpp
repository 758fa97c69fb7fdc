/*
 * Builds PCM WAV files in memory by putting a header in front of sample bytes, with WavFile16
 * converting its samples through Pcm16Bytes first.
 */
#include "tools/writers/WavWriter.h"

#include "audio/output/WavHeader.h"
#include "tools/writers/ByteWriter.h"

namespace vorlane::tools {

std::vector<std::byte> WavFile(std::uint16_t channels, std::uint32_t rate,
                               std::uint16_t bitsPerSample, std::span<const std::byte> data) {
    // The header stores the data size, so the data must be complete before it is made.
    const auto header =
        audio::WavHeader(channels, rate, bitsPerSample, static_cast<std::uint32_t>(data.size()));
    ByteWriter writer;
    writer.Bytes(header).Bytes(data);
    return writer.Take();
}

std::vector<std::byte> Pcm16Bytes(std::span<const std::int16_t> samples) {
    ByteWriter writer;
    for (const std::int16_t sample : samples) {
        // The cast keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
        writer.U16(static_cast<std::uint16_t>(sample));
    }
    return writer.Take();
}

std::vector<std::byte> WavFile16(std::uint16_t channels, std::uint32_t rate,
                                 std::span<const std::int16_t> samples) {
    return WavFile(channels, rate, 16, Pcm16Bytes(samples));
}

} // namespace vorlane::tools

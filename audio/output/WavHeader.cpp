/*
 * Builds the header field by field in a fixed array. Each builder call appends at a running offset
 * and returns the builder, so the order of the chained calls is the byte layout.
 */
#include "audio/output/WavHeader.h"

#include <cstring>

namespace vorlane::audio {
namespace {

class HeaderBuilder {
public:
    explicit HeaderBuilder(std::array<std::byte, kWavHeaderSize>& bytes) : bytes_(bytes) {}

    // Four letters plus the terminator, which is not copied.
    HeaderBuilder& Tag(const char (&tag)[5]) {
        std::memcpy(bytes_.data() + at_, tag, 4);
        at_ += 4;
        return *this;
    }
    HeaderBuilder& U16(std::uint16_t value) { return Little(value, 2); }
    HeaderBuilder& U32(std::uint32_t value) { return Little(value, 4); }

private:
    HeaderBuilder& Little(std::uint32_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            // Lowest byte first: 44100 (0xAC44) is stored as 44 AC 00 00.
            bytes_[at_++] = static_cast<std::byte>((value >> (8U * i)) & 0xFFU);
        }
        return *this;
    }

    std::array<std::byte, kWavHeaderSize>& bytes_;
    std::size_t at_ = 0;
};

} // namespace

std::array<std::byte, kWavHeaderSize> WavHeader(std::uint16_t channels, std::uint32_t rate,
                                                std::uint16_t bitsPerSample,
                                                std::uint32_t dataBytes) {
    // Bits round up to whole bytes: stereo 16-bit gives 2 * 2 = 4.
    const auto blockAlign = static_cast<std::uint16_t>(channels * ((bitsPerSample + 7U) / 8U));
    std::array<std::byte, kWavHeaderSize> bytes{};
    // The field widths must add up to kWavHeaderSize. The RIFF size leaves out its own tag and
    // size field, hence 44 - 8 = 36, and saturates instead of wrapping.
    HeaderBuilder(bytes)
        .Tag("RIFF")
        .U32(dataBytes > UINT32_MAX - 36U ? UINT32_MAX : dataBytes + 36U)
        .Tag("WAVE")
        .Tag("fmt ")
        .U32(16)
        .U16(1)
        .U16(channels)
        .U32(rate)
        .U32(rate * blockAlign)
        .U16(blockAlign)
        .U16(bitsPerSample)
        .Tag("data")
        .U32(dataBytes);
    return bytes;
}

} // namespace vorlane::audio

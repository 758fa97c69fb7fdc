/*
 * Codes 16-bit samples as 4-bit steps while running the decoder's own state alongside, so that
 * both sides drift by the same rounding. EncodeImaAdpcm seeds a state for each channel from the
 * uncompressed prefix, writes seeds and prefix, then passes the remaining samples to EncodeSample
 * in pairs. Every code changes the state the next one is measured against, so samples must be
 * coded in stream order.
 */
#include "tools/writers/ImaAdpcmEncoder.h"

#include "audio/ImaAdpcm.h"
#include "tools/writers/ByteWriter.h"

#include <cstdlib>
#include <stdexcept>

namespace vorlane::tools {
namespace {

// The code whose decoded step comes closest to the sample; the state then
// follows the decoder exactly.
std::uint8_t EncodeSample(ImaChannel& channel, std::int16_t sample) {
    auto difference = sample - channel.FPredictor;
    std::uint8_t code = 0;
    if (difference < 0) {
        code = 8;
        difference = -difference;
    }
    // With a step of 16 and a difference of 21, bit 4 leaves 5, bit 2 (worth 8) is skipped and bit
    // 1 (worth 4) is taken: code 5, or 13 for a fall.
    auto step = channel.FStep;
    for (std::uint8_t bit = 4; bit != 0; bit = static_cast<std::uint8_t>(bit >> 1U)) {
        if (difference >= step) {
            code = static_cast<std::uint8_t>(code | bit);
            difference -= step;
        }
        step >>= 1;
    }
    channel.DecodeNibble(code);
    return code;
}

// The smallest step index whose largest step reaches `difference`, so that the
// first codes follow the signal at once.
std::uint8_t StartIndex(int difference) {
    std::uint8_t index = 0;
    // Code 7 adds 1 + 1/2 + 1/4 + 1/8 of the step, hence 15/8.
    while (index < kImaMaxStepIndex && kImaStepTable[index] * 15 / 8 < std::abs(difference)) {
        ++index;
    }
    return index;
}

} // namespace

std::vector<std::byte> EncodeImaAdpcm(std::span<const std::int16_t> samples,
                                      std::uint32_t channels) {
    if (channels != 1 && channels != 2) {
        throw std::invalid_argument("IMA ADPCM takes 1 or 2 channels");
    }
    const auto prefixSamples = std::min(samples.size(), kImaPrefixFrames * channels);
    std::vector<ImaChannel> state(2);
    ByteWriter writer;
    writer.Zeros(16);
    // Mono input still writes two seed entries, the second all zero, so the prefix starts at the
    // same offset for both channel counts.
    for (std::uint32_t channel = 0; channel < 2; ++channel) {
        // Each channel starts from its last prefix sample.
        const auto last = prefixSamples >= channels ? prefixSamples - channels + channel : 0;
        const bool used = channel < channels && last < samples.size();
        const std::int16_t start = used ? samples[last] : std::int16_t{0};
        const auto next = last + channels;
        const auto index =
            used && next < samples.size() ? StartIndex(samples[next] - start) : std::uint8_t{0};
        state[channel].Reset(start, index);
        writer.U16(static_cast<std::uint16_t>(start)).U8(index).U8(0);
    }
    writer.Zeros(4);
    for (std::size_t i = 0; i < kImaPrefixFrames * channels; ++i) {
        writer.U16(static_cast<std::uint16_t>(i < prefixSamples ? samples[i] : 0));
    }
    auto codes = samples.subspan(prefixSamples);
    for (std::size_t i = 0; i < codes.size(); i += 2) {
        const auto second = i + 1 < codes.size() ? codes[i + 1] : codes[i];
        auto& high = state[0];
        auto& low = channels == 2 ? state[1] : state[0];
        // In mono both names refer to one state, so the high code must be made first.
        const auto highCode = EncodeSample(high, codes[i]);
        const auto lowCode = EncodeSample(low, second);
        writer.U8(static_cast<std::uint8_t>((highCode << 4U) | lowCode));
    }
    return writer.Take();
}

} // namespace vorlane::tools

/*
 * Converts stored PCM bytes to floats and adds scaled frames into a stereo mix. All loops run
 * through InSteps and rely on __restrict: input and output must not overlap.
 */
#include "audio/output/SampleLoops.h"

#include <bit>
#include <cstring>

namespace vorlane::audio {

static_assert(std::endian::native == std::endian::little, "16-bit samples are read in place");

void Pcm16ToFloat(const std::byte* __restrict bytes, float* __restrict out, std::size_t count) {
    InSteps<16>(count, [=](std::size_t i) {
        // memcpy because bytes need not be aligned for 16-bit access; -32768 becomes -1, 32767
        // just under 1.
        std::int16_t value = 0;
        std::memcpy(&value, bytes + 2 * i, sizeof value);
        out[i] = static_cast<float>(value) * (1.0F / 32768.0F);
    });
}

void Pcm8ToFloat(const std::byte* __restrict bytes, float* __restrict out, std::size_t count) {
    InSteps<16>(count, [=](std::size_t i) {
        out[i] = static_cast<float>(std::to_integer<int>(bytes[i]) - 128) * (1.0F / 128.0F);
    });
}

void MixFrames(float* __restrict mix, const float* __restrict frames, std::size_t count,
               std::uint32_t channels, float gain) {
    // Stereo needs no frame structure, so 3 frames are simply 6 independent samples.
    if (channels == 2) {
        InSteps<16>(2 * count, [=](std::size_t i) { mix[i] += frames[i] * gain; });
        return;
    }
    InSteps<8>(count, [=](std::size_t i) {
        const float sample = frames[i] * gain;
        mix[2 * i] += sample;
        mix[2 * i + 1] += sample;
    });
}

} // namespace vorlane::audio

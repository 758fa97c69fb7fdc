#include "audio/output/SoftClip.h"

#include "audio/output/SampleLoops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vorlane::audio {
namespace {

float Bend(float sample) {
    const float size = std::fabs(sample);
    if (size <= kSoftClipKnee) {
        return sample;
    }
    constexpr float room = 1.0F - kSoftClipKnee;
    const float bent = kSoftClipKnee + room * std::tanh((size - kSoftClipKnee) / room);
    return std::copysign(bent, sample);
}

// True when no sample is beyond the knee (NaN counts as beyond): compares the
// magnitude bits, which vectorises where float comparisons with NaN do not.
bool AllWithinKnee(const float* __restrict mix, std::size_t count) {
    constexpr std::uint32_t knee = std::bit_cast<std::uint32_t>(kSoftClipKnee);
    std::uint32_t beyond = 0;
    InSteps<16>(count, [&](std::size_t i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, mix + i, sizeof bits);
        beyond |= static_cast<std::uint32_t>((bits & 0x7FFFFFFFU) > knee);
    });
    return beyond == 0;
}

// Rounds half away from zero; the values are within the knee, so in range.
void Linear(const float* __restrict mix, std::int16_t* __restrict out, std::size_t count) {
    InSteps<16>(count, [=](std::size_t i) {
        const float scaled = mix[i] * 32768.0F;
        out[i] = static_cast<std::int16_t>(static_cast<int>(scaled + std::copysign(0.5F, scaled)));
    });
}

} // namespace

void SoftClipTo16(std::span<const float> mix, std::span<std::int16_t> out) {
    if (AllWithinKnee(mix.data(), mix.size())) {
        Linear(mix.data(), out.data(), mix.size());
        return;
    }
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const float scaled = Bend(mix[i]) * 32768.0F;
        // NaN from a broken source would be undefined to convert: it becomes 0.
        const float rounded = std::isnan(scaled) ? 0.0F : scaled + std::copysign(0.5F, scaled);
        out[i] = static_cast<std::int16_t>(std::clamp(rounded, -32767.0F, 32767.0F));
    }
}

} // namespace vorlane::audio

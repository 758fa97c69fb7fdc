#include "audio/output/SoftClip.h"

#include <algorithm>
#include <cmath>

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

} // namespace

void SoftClipTo16(std::span<const float> mix, std::span<std::int16_t> out) {
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const float scaled = Bend(mix[i]) * 32768.0F;
        // NaN from a broken source would be undefined to convert: it becomes 0.
        const float rounded = std::isnan(scaled) ? 0.0F : scaled + (scaled < 0.0F ? -0.5F : 0.5F);
        out[i] = static_cast<std::int16_t>(std::clamp(rounded, -32767.0F, 32767.0F));
    }
}

} // namespace vorlane::audio

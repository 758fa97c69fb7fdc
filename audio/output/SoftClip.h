#pragma once

#include <cstdint>
#include <span>

namespace vorlane::audio {

// Level above which the limiter bends the mix towards full scale.
constexpr float kSoftClipKnee = 0.8F;

// The output stage: samples up to the knee pass unchanged; above it a tanh
// curve (smooth at the knee) approaches full scale without reaching it, so a
// loud mix is compressed instead of wrapping or clipping hard. Then 16 bits,
// rounded to the nearest value, symmetric (-32767..32767).
void SoftClipTo16(std::span<const float> mix, std::span<std::int16_t> out);

} // namespace vorlane::audio

#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlane::audio {

// The per-sample loops of decoding and mixing. Each runs in fixed-width steps
// (then the rest one by one), a shape the compiler vectorises at -O2.

// Calls step(i) for i in 0..count-1, Width at a time.
template <std::size_t Width, typename Step> inline void InSteps(std::size_t count, Step step) {
    std::size_t i = 0;
    for (; i + Width <= count; i += Width) {
        for (std::size_t j = 0; j < Width; ++j) {
            step(i + j);
        }
    }
    for (; i < count; ++i) {
        step(i);
    }
}

// count little-endian 16-bit samples to floats in -1..1.
void Pcm16ToFloat(const std::byte* __restrict bytes, float* __restrict out, std::size_t count);
// count unsigned 8-bit samples to floats in -1..1.
void Pcm8ToFloat(const std::byte* __restrict bytes, float* __restrict out, std::size_t count);
// Adds count frames of one or two channels times gain to a stereo mix; a mono
// frame goes to both sides.
void MixFrames(float* __restrict mix, const float* __restrict frames, std::size_t count,
               std::uint32_t channels, float gain);

} // namespace vorlane::audio

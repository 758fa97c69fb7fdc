#include "audio/output/Limiter.h"

#include "audio/output/SampleLoops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vorlane::audio {
namespace {

constexpr float kFullScale = 32767.0F / 32768.0F;
// Below this a sample rounds to at most 32767: the plain sum fits.
constexpr float kFits = 32767.5F / 32768.0F;
constexpr std::size_t kAttackFrames = 64;      // 1.5 ms
constexpr float kReleaseStep = 1.0F / 2205.0F; // 50 ms from 0 to 1

// True when every sample fits (NaN does not): compares the magnitude bits,
// which vectorises where float comparisons with NaN do not.
bool AllFit(const float* __restrict mix, std::size_t count) {
    constexpr std::uint32_t fits = std::bit_cast<std::uint32_t>(kFits);
    std::uint32_t beyond = 0;
    InSteps<16>(count, [&](std::size_t i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, mix + i, sizeof bits);
        beyond |= static_cast<std::uint32_t>((bits & 0x7FFFFFFFU) >= fits);
    });
    return beyond == 0;
}

void Linear(const float* __restrict mix, std::int16_t* __restrict out, std::size_t count) {
    InSteps<16>(count, [=](std::size_t i) {
        const float scaled = mix[i] * 32768.0F;
        out[i] = static_cast<std::int16_t>(static_cast<int>(scaled + std::copysign(0.5F, scaled)));
    });
}

std::int16_t ToSample(float sample) {
    const float scaled = sample * 32768.0F;
    // NaN from a broken source would be undefined to convert: it becomes 0.
    const float rounded = std::isnan(scaled) ? 0.0F : scaled + std::copysign(0.5F, scaled);
    return static_cast<std::int16_t>(std::clamp(rounded, -32767.0F, 32767.0F));
}

// The gain that brings a frame to full scale (1 when it fits).
float NeededGain(float left, float right) {
    const float peak = std::max(std::isnan(left) ? 0.0F : std::fabs(left),
                                std::isnan(right) ? 0.0F : std::fabs(right));
    return peak > kFullScale ? kFullScale / peak : 1.0F;
}

} // namespace

Limiter::Limiter() {
    gains_.reserve(1024);
}

void Limiter::Process(std::span<const float> stereo, std::span<std::int16_t> out) {
    if (gain_ == 1.0F && AllFit(stereo.data(), stereo.size())) {
        Linear(stereo.data(), out.data(), stereo.size());
        return;
    }
    Limit(stereo, out);
}

void Limiter::Limit(std::span<const float> stereo, std::span<std::int16_t> out) {
    PlanGains(stereo);
    float gain = gain_;
    for (std::size_t i = 0; i < gains_.size(); ++i) {
        gain = std::min({gain + kReleaseStep, 1.0F, gains_[i]});
        out[2 * i] = ToSample(stereo[2 * i] * gain);
        out[2 * i + 1] = ToSample(stereo[2 * i + 1] * gain);
    }
    gain_ = gain;
}

// The most each frame may pass: its own needed gain, and a line down to the
// needed gain of every peak up to kAttackFrames ahead.
void Limiter::PlanGains(std::span<const float> stereo) {
    const std::size_t frames = stereo.size() / 2;
    gains_.assign(frames, 1.0F);
    for (std::size_t peak = 0; peak < frames; ++peak) {
        const float needed = NeededGain(stereo[2 * peak], stereo[2 * peak + 1]);
        if (needed == 1.0F) {
            continue;
        }
        const std::size_t reach = std::min(peak, kAttackFrames);
        for (std::size_t back = 0; back <= reach; ++back) {
            const float line = needed + (1.0F - needed) * static_cast<float>(back) /
                                            static_cast<float>(kAttackFrames);
            gains_[peak - back] = std::min(gains_[peak - back], line);
        }
    }
}

} // namespace vorlane::audio

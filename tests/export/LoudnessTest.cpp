#include "export/Loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vorlane {
namespace {

// A 997 Hz sine of the given peak on both channels, then as much silence.
std::vector<float> SineThenSilence(double peak, std::size_t frames) {
    std::vector<float> samples(4 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(
            peak * std::sin(2 * std::numbers::pi * 997 * static_cast<double>(i) / 44100));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    return samples;
}

// The kept gating blocks give libebur128's integrated loudness, also with a
// gain and for several tracks at once.
TEST(LoudnessMeterTest, GatingBlocksAgainGivesTheMetersLoudness) {
    LoudnessMeter quiet(LoudnessMeter::Peak::None);
    LoudnessMeter loud(LoudnessMeter::Peak::None);
    LoudnessMeter both(LoudnessMeter::Peak::None);
    const auto a = SineThenSilence(0.05, 3 * 44100);
    const auto b = SineThenSilence(0.5, 2 * 44100 + 123);
    quiet.Add(std::span<const float>(a));
    loud.Add(std::span<const float>(b));
    both.Add(std::span<const float>(a));
    both.Add(std::span<const float>(b).first(b.size() / 3 * 2)); // split mid-hop
    both.Add(std::span<const float>(b).subspan(b.size() / 3 * 2));
    EXPECT_NEAR(LoudnessMeter::Gated(quiet.BlockEnergies()), quiet.Integrated(), 0.01);
    EXPECT_NEAR(LoudnessMeter::Gated(loud.BlockEnergies()), loud.Integrated(), 0.01);
    EXPECT_NEAR(LoudnessMeter::Gated(both.BlockEnergies()), both.Integrated(), 0.01);
    EXPECT_NEAR(LoudnessMeter::Gated(quiet.BlockEnergies(), 100), quiet.Integrated() + 20, 0.01);
    EXPECT_TRUE(std::isinf(LoudnessMeter::Gated({})));
    EXPECT_TRUE(std::isinf(LoudnessMeter::Gated(quiet.BlockEnergies(), 1e-12))); // below -70
}

} // namespace
} // namespace vorlane

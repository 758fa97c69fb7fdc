#include "export/Loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vorlane {
namespace {

// A sine of the given peak on both channels (the right one a third as loud),
// then as much silence.
std::vector<float> SineThenSilence(double peak, std::size_t frames, double hertz = 997) {
    std::vector<float> samples(4 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(
            peak * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / 44100));
        samples[2 * i] = value;
        samples[2 * i + 1] = value / 3;
    }
    return samples;
}

// libebur128's own integrated loudness, the reference.
double LibraryLoudness(std::span<const float> samples) {
    auto* state = ebur128_init(2, 44100, EBUR128_MODE_I);
    ebur128_add_frames_float(state, samples.data(), samples.size() / 2);
    double loudness = 0;
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

// The meter's own K-weighting gives libebur128's loudness, where the shelf and
// the high pass matter too, from floats and from 16-bit samples.
TEST(LoudnessMeterTest, MeasuresAsLibebur128Does) {
    for (const double hertz : {30.0, 100.0, 997.0, 3000.0, 12000.0}) {
        for (const double peak : {0.01, 0.3, 0.9}) {
            const auto samples = SineThenSilence(peak, 44100 + 777, hertz);
            LoudnessMeter floats(LoudnessMeter::Peak::None);
            floats.Add(std::span<const float>(samples));
            std::vector<std::int16_t> shorts(samples.size());
            std::ranges::transform(samples, shorts.begin(), [](float sample) {
                return static_cast<std::int16_t>(std::lround(sample * 32768));
            });
            LoudnessMeter integers(LoudnessMeter::Peak::None);
            integers.Add(std::span<const std::int16_t>(shorts));
            const double reference = LibraryLoudness(samples);
            EXPECT_NEAR(floats.Integrated(), reference, 0.001) << hertz << " Hz " << peak;
            EXPECT_NEAR(integers.Integrated(), reference, 0.01) << hertz << " Hz " << peak;
        }
    }
}

// The kept gating blocks give libebur128's integrated loudness, also with a
// gain and for several tracks at once, split anywhere.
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
    std::vector<float> joined(a);
    joined.insert(joined.end(), b.begin(), b.end());
    EXPECT_NEAR(LoudnessMeter::Gated(quiet.BlockEnergies()), LibraryLoudness(a), 0.01);
    EXPECT_NEAR(LoudnessMeter::Gated(loud.BlockEnergies()), LibraryLoudness(b), 0.01);
    EXPECT_NEAR(LoudnessMeter::Gated(both.BlockEnergies()), LibraryLoudness(joined), 0.01);
    EXPECT_NEAR(LoudnessMeter::Gated(quiet.BlockEnergies(), 100), quiet.Integrated() + 20, 0.01);
    EXPECT_TRUE(std::isinf(LoudnessMeter::Gated({})));
    EXPECT_TRUE(std::isinf(LoudnessMeter::Gated(quiet.BlockEnergies(), 1e-12))); // below -70
}

} // namespace
} // namespace vorlane

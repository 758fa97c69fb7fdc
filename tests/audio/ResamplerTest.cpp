#include "audio/output/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorlane {
namespace {

// All of input through the resampler in pieces of at most piece frames, into
// output room of at most room frames a call, then what the filter holds.
std::vector<float> Resampled(std::uint32_t from, std::uint32_t to, std::uint32_t channels,
                             const std::vector<float>& input, std::size_t piece, std::size_t room) {
    audio::Resampler resampler(from, to, channels);
    std::vector<float> output;
    std::vector<float> space(room * channels);
    std::span<const float> left(input);
    for (;;) {
        const bool end = left.empty();
        const auto done =
            resampler.Process(left.first(std::min(left.size(), piece * channels)), space, end);
        output.insert(output.end(), space.begin(),
                      space.begin() + static_cast<std::ptrdiff_t>(done.produced * channels));
        left = left.subspan(done.consumed * channels);
        if (end && done.produced == 0) {
            return output;
        }
    }
}

// The same samples however the frames come and go; each channel keeps its
// own signal (a level of its own, settled away from the ends).
TEST(ResamplerTest, GivesTheSameSamplesInAnyPiecesAndKeepsChannelsApart) {
    struct Case {
        std::uint32_t from;
        std::uint32_t to;
        std::uint32_t channels;
    };
    for (const auto& [from, to, channels] :
         std::vector<Case>{{22050, 44100, 1}, {44100, 48000, 2}, {48000, 44100, 2}}) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to) + ", " +
                     std::to_string(channels) + " channels");
        constexpr std::size_t kFrames = 5000;
        std::vector<float> input(kFrames * channels);
        for (std::size_t i = 0; i < input.size(); ++i) {
            input[i] = i % channels == 0 ? 0.5F : -0.25F;
        }
        const auto whole = Resampled(from, to, channels, input, kFrames, 3 * kFrames);
        EXPECT_EQ(whole.size() / channels, (kFrames * to + from / 2) / from);
        EXPECT_EQ(Resampled(from, to, channels, input, 1, 3 * kFrames), whole);
        EXPECT_EQ(Resampled(from, to, channels, input, 3000, 7), whole);
        const auto middle = whole.size() / channels / 2 * channels;
        EXPECT_NEAR(whole[middle], 0.5, 1e-4);
        if (channels == 2) {
            EXPECT_NEAR(whole[middle + 1], -0.25, 1e-4);
        }
    }
}

} // namespace
} // namespace vorlane

#include "audio/output/AudioOutput.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vorlane {
namespace {

class Resampling : public testing::TestWithParam<std::uint32_t> {};

// One second of a 441 Hz tone at the record's own rate plays for one second
// at 441 Hz and the same level at the output rate.
TEST_P(Resampling, KeepsPitchLengthAndLevel) {
    const std::uint32_t rate = GetParam();
    std::vector<std::int16_t> tone(rate);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>(std::lround(
            16000 * std::sin(2 * std::numbers::pi * 441.0 * static_cast<double>(i) / rate)));
    }
    tools::MemoryFile file{tools::WavFile16(1, rate, tone)};
    test::OfflineOutput output;
    const audio::Handle channel = file.Open();
    ASSERT_NE(channel, 0U);
    test::SyncLog ends;
    audio::ChannelSetSync(channel, audio::kSyncEnd, 0, test::SyncLog::Proc, &ends);
    audio::ChannelPlay(channel, true);
    const auto left = test::Side(test::OfflineOutput::Render(audio::kOutputRate + 1000), 0);

    ASSERT_EQ(ends.frames.size(), 1U);
    EXPECT_NEAR(static_cast<double>(ends.frames[0]), audio::kOutputRate, 2);
    // Rising zero crossings over the middle 0.8 s.
    int crossings = 0;
    double power = 0;
    for (std::size_t i = 4410; i < 4410 + 35280; ++i) {
        crossings += left[i - 1] < 0 && left[i] >= 0 ? 1 : 0;
        power += static_cast<double>(left[i]) * left[i];
    }
    EXPECT_NEAR(crossings / 0.8, 441.0, 2.0);
    EXPECT_NEAR(std::sqrt(power / 35280), 16000 / std::numbers::sqrt2, 100);
}

INSTANTIATE_TEST_SUITE_P(Rates, Resampling, testing::Values(22050U, 48000U));

} // namespace
} // namespace vorlane

#include "audio/output/AudioOutput.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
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

// Plays the next stream of the chain from the end sync of the one before.
struct Chain {
    std::vector<audio::Handle> channels;
    std::vector<std::uint64_t> ends;
    std::size_t next = 1;

    static void Proc(audio::Handle /*sync*/, audio::Handle /*channel*/, std::uint32_t /*data*/,
                     void* user) {
        auto& chain = *static_cast<Chain*>(user);
        chain.ends.push_back(audio::EngineTime());
        if (chain.next < chain.channels.size()) {
            audio::ChannelPlay(chain.channels[chain.next++], true);
        }
    }
};

// Records that end early, of an odd rate (whose passes start afresh), of
// another rate or channel count, follow each other without a hang: every
// pass ends, near where its own length puts it, and the last one's tail dies
// away.
TEST(ResampledJoins, OddRatesShortDataAndFormatChangesFollowEachOther) {
    auto shortData = tools::WavFile16(1, 22050, test::Ramp(2000));
    shortData.resize(shortData.size() - 1000); // the data chunk claims 500 frames more
    std::deque<tools::MemoryFile> files;
    files.push_back({shortData});
    files.push_back({tools::WavFile16(1, 22050, test::Ramp(1000))});
    files.push_back({tools::WavFile16(1, 44056, test::Ramp(3000))});
    files.push_back({tools::WavFile16(1, 44056, test::Ramp(3000))});
    files.push_back({tools::WavFile16(2, 22050, test::Ramp(2000))});
    files.push_back({tools::WavFile16(1, 1000, test::Ramp(30))});
    test::OfflineOutput output;
    Chain chain;
    for (auto& file : files) {
        chain.channels.push_back(file.Open());
        ASSERT_NE(chain.channels.back(), 0U);
        audio::ChannelSetSync(chain.channels.back(), audio::kSyncEnd, 0, Chain::Proc, &chain);
    }
    audio::ChannelPlay(chain.channels[0], true);
    const auto left = test::Side(test::OfflineOutput::Render(20000), 0);

    const std::vector<double> lengths{
        1500 * 2.0, 1000 * 2.0, 3000 * 44100.0 / 44056, 3000 * 44100.0 / 44056,
        1000 * 2.0, 30 * 44.1};
    ASSERT_EQ(chain.ends.size(), lengths.size());
    double end = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        end += lengths[i];
        EXPECT_NEAR(static_cast<double>(chain.ends[i]), end, 2.0 + static_cast<double>(i));
    }
    EXPECT_TRUE(std::all_of(left.end() - 1000, left.end(), [](std::int16_t s) { return s == 0; }));
}

} // namespace
} // namespace vorlane

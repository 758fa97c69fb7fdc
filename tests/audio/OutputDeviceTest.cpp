#include "audio/output/AudioOutput.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace vorlane {
namespace {

struct EndSignal {
    std::promise<std::uint64_t> ended;

    static void Proc(audio::Handle /*sync*/, audio::Handle /*channel*/, std::uint32_t /*data*/,
                     void* user) {
        static_cast<EndSignal*>(user)->ended.set_value(audio::EngineTime());
    }
};

class RealtimeDevice : public testing::TestWithParam<int> {};

// The render thread plays a short record to its end and runs the end sync, on
// the null device as on a sound card (SDL's dummy driver under the test script).
TEST_P(RealtimeDevice, PlaysARecordToItsEndOnTheRenderThread) {
    ASSERT_TRUE(audio::Init(GetParam(), audio::kOutputRate, 0));
    tools::MemoryFile file{tools::WavFile16(1, audio::kOutputRate, test::Ramp(2205))};
    const audio::Handle channel = file.Open();
    ASSERT_NE(channel, 0U);
    EndSignal signal;
    auto ended = signal.ended.get_future();
    audio::ChannelSetSync(channel, audio::kSyncEnd, 0, EndSignal::Proc, &signal);
    const std::uint64_t start = audio::EngineTime();
    audio::ChannelPlay(channel, true);

    // A deadline against a hang, not a measurement.
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_GE(ended.get(), start + 2205);
    audio::EngineStats stats{};
    ASSERT_TRUE(audio::GetEngineStats(&stats));
    EXPECT_TRUE(stats.device == GetParam() || stats.device == audio::kDeviceNull);
    EXPECT_TRUE(audio::Free());
    EXPECT_EQ(file.closeCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Devices, RealtimeDevice,
                         testing::Values(audio::kDeviceNull, audio::kDeviceDefault));

} // namespace
} // namespace vorlane

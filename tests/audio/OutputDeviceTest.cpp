#include "audio/output/AudioOutput.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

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

struct TimerSignal {
    std::promise<std::uint64_t> fired;

    static void Proc(audio::TimerHandle /*timer*/, void* user) {
        static_cast<TimerSignal*>(user)->fired.set_value(audio::EngineTime());
    }
};

std::uint64_t WaitFor(std::future<std::uint64_t>& future) {
    // A deadline against a hang, not a measurement.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.valid() ? future.get() : 0;
}

// Once nothing plays, the device catches up with engine time; returns the
// frame where it stands. (Underruns depend on how busy the machine is: the
// benchmarks count them, the tests do not.)
std::uint64_t WaitUntilResting() {
    audio::EngineStats stats{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (audio::GetEngineStats(&stats) && stats.deviceFrames < audio::EngineTime() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(stats.deviceFrames, audio::EngineTime());
    return audio::EngineTime();
}

// With nothing to play the render thread stops rendering: the device catches
// up with engine time, which then stands. A timer or a play wakes it, and
// engine time goes on from where it stood, exact to the frame.
TEST_P(RealtimeDevice, RestsWithNothingToPlayAndGoesOnWhereItStood) {
    ASSERT_TRUE(audio::Init(GetParam(), audio::kOutputRate, 0));
    tools::MemoryFile file{tools::WavFile16(1, audio::kOutputRate, test::Ramp(2205))};
    const audio::Handle channel = file.Open();
    EndSignal first;
    auto firstEnd = first.ended.get_future();
    const audio::Handle sync =
        audio::ChannelSetSync(channel, audio::kSyncEnd, 0, EndSignal::Proc, &first);
    audio::ChannelPlay(channel, true);
    WaitFor(firstEnd);

    const std::uint64_t stood = WaitUntilResting();
    TimerSignal timer;
    auto fired = timer.fired.get_future();
    audio::TimerSet(stood + 1000, TimerSignal::Proc, &timer);
    EXPECT_EQ(WaitFor(fired), stood + 1000);

    audio::ChannelRemoveSync(channel, sync);
    EndSignal second;
    auto secondEnd = second.ended.get_future();
    audio::ChannelSetSync(channel, audio::kSyncEnd, 0, EndSignal::Proc, &second);
    const std::uint64_t played = WaitUntilResting();
    audio::ChannelPlay(channel, true);
    EXPECT_EQ(WaitFor(secondEnd), played + 2205);
    EXPECT_TRUE(audio::Free());
}

INSTANTIATE_TEST_SUITE_P(Devices, RealtimeDevice,
                         testing::Values(audio::kDeviceNull, audio::kDeviceDefault));

} // namespace
} // namespace vorlane

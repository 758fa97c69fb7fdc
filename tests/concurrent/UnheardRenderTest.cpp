// A seek's replay renders unheard, or runs dry, on the calling thread while
// the render thread plays in real time: one thread renders at a time, syncs
// and timers run at their frames on the caller, and none of it races.

#include "audio/output/AudioOutput.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vorlane {
namespace {

struct Counts {
    std::atomic<int> ends{0};
    std::atomic<int> timers{0};
    std::atomic<int> refused{0}; // RenderUnheard and SkipUnheard from a callback
};

void OnEnd(audio::Handle /*sync*/, audio::Handle /*channel*/, std::uint32_t /*data*/, void* user) {
    auto& counts = *static_cast<Counts*>(user);
    ++counts.ends;
    const bool render =
        !audio::RenderUnheard(10) && audio::ErrorGetCode() == audio::kErrorNotAvailable;
    if (render && !audio::SkipUnheard(10) && audio::ErrorGetCode() == audio::kErrorNotAvailable) {
        ++counts.refused;
    }
}

void OnTimer(audio::TimerHandle /*timer*/, void* user) {
    ++static_cast<Counts*>(user)->timers;
}

TEST(UnheardRender, RendersOnTheCallerWhileTheRenderThreadPlays) {
    ASSERT_TRUE(audio::Init(audio::kDeviceNull, audio::kOutputRate, 0));
    tools::MemoryFile file{tools::WavFile16(1, 22050, test::Ramp(500))};
    const audio::Handle channel = file.Open(audio::kChannelFlagLoop);
    ASSERT_NE(channel, 0U);
    Counts counts;
    audio::ChannelSetSync(channel, audio::kSyncEnd, 0, OnEnd, &counts);
    ASSERT_TRUE(audio::ChannelPlay(channel, true));
    std::atomic<bool> done{false};
    std::thread control([&] {
        while (!done) {
            audio::ChannelSetAttribute(channel, audio::kAttribVolume, 0.5F);
            audio::ChannelPause(channel);
            audio::ChannelPlay(channel, false);
        }
    });
    for (int round = 0; round < 20; ++round) {
        const auto before = audio::EngineTime();
        const int timers = counts.timers;
        audio::TimerSet(before + 3000, OnTimer, &counts);
        // A resampled loop: dry, it is made again where it stands at the end.
        ASSERT_TRUE(round % 2 == 0 ? audio::RenderUnheard(5000) : audio::SkipUnheard(5000));
        EXPECT_GE(audio::EngineTime(), before + 5000);
        // Due inside the unheard frames: it has run by the time they are done
        // (on this thread, or on the render thread's block before them).
        EXPECT_GT(counts.timers.load(), timers);
    }
    done = true;
    control.join();
    EXPECT_GT(counts.ends.load(), 0);
    EXPECT_EQ(counts.refused.load(), counts.ends.load());
    EXPECT_TRUE(audio::Free());
}

} // namespace
} // namespace vorlane

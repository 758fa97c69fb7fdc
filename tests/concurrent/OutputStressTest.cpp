/*
 * Stresses the audio output layer from two controlling threads while a third thread renders,
 * either a loop here for the offline device or the layer's own for the null device. Each
 * controller opens 800 short streams and plays, slides, pauses, stops and frees them, while end
 * and timer callbacks call back into the layer under the mutex that the controllers also hold
 * around some calls. The order at the end matters: controllers are joined, then the render loop,
 * then the output is freed, and only then are the files' close counts checked.
 */
#include "audio/output/AudioOutput.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace vorlane {
namespace {

using audio::Handle;

constexpr int kRounds = 800;

// State of the layer's caller: one lock, held both by callbacks (which then
// call the layer) and by the controlling threads while they call the layer.
// Any lock of the layer held around a callback would deadlock this or make
// ThreadSanitizer report the lock-order inversion.
struct Caller {
    std::mutex mutex;
    int ends = 0;
    int timers = 0;
    // Stored without the mutex, hence atomic. Each thread stores a channel before it sets a timer,
    // so OnTimer does not meet the initial 0, but the channel may already have been freed.
    std::atomic<Handle> latest{0};

    static void OnEnd(Handle sync, Handle channel, std::uint32_t /*data*/, void* user) {
        auto& self = *static_cast<Caller*>(user);
        const std::lock_guard lock(self.mutex);
        ++self.ends;
        // The sync handle picks the path: 9 restarts the channel at half volume from inside its
        // own end callback, while 10 stops it and removes the very sync that is running.
        if (sync % 3 == 0) {
            audio::ChannelSetAttribute(channel, audio::kAttribVolume, 0.5F);
            audio::ChannelPlay(channel, true);
        } else {
            audio::ChannelStop(channel);
            audio::ChannelRemoveSync(channel, sync);
        }
    }

    static void OnTimer(audio::TimerHandle /*timer*/, void* user) {
        auto& self = *static_cast<Caller*>(user);
        const std::lock_guard lock(self.mutex);
        ++self.timers;
        const Handle channel = self.latest.load();
        audio::ChannelFlags(channel, 0, audio::kChannelFlagLoop);
        audio::ChannelSlideAttribute(channel, audio::kAttribVolume, -1, 5);
    }
};

// Creates, plays, changes and frees streams; keeps every file it opened.
void Control(Caller& caller, std::deque<tools::MemoryFile>& files, int seed) {
    const auto wav =
        tools::WavFile16(1, seed % 2 == 0 ? audio::kOutputRate : 22050, test::Ramp(300, seed));
    std::vector<Handle> kept;
    for (int round = 0; round < kRounds; ++round) {
        // A deque's push_back leaves earlier elements in place, which matters because streams
        // opened from them may still be in use. A vector would move them.
        files.push_back({wav});
        const Handle channel = files.back().Open(round % 4 == 0 ? audio::kChannelFlagLoop : 0U);
        ASSERT_NE(channel, 0U);
        const Handle sync =
            audio::ChannelSetSync(channel, audio::kSyncEnd, 0, Caller::OnEnd, &caller);
        {
            const std::lock_guard lock(caller.mutex);
            audio::ChannelSetAttribute(channel, audio::kAttribVolume, 0);
            audio::ChannelPlay(channel, true);
            audio::ChannelSlideAttribute(channel, audio::kAttribVolume, 0.8F, 20);
        }
        caller.latest = channel;
        // Timers fall due 0 to 699 frames ahead, so some are due at once and others fire after
        // later rounds have replaced the latest channel.
        audio::TimerSet(audio::EngineTime() + static_cast<std::uint64_t>(round % 700),
                        Caller::OnTimer, &caller);
        if (round % 5 == 0) {
            audio::ChannelPause(channel);
            audio::ChannelPlay(channel, false);
        }
        if (round % 2 == 0) {
            audio::ChannelStop(channel);
            audio::ChannelRemoveSync(channel, sync);
            audio::StreamFree(channel);
        } else {
            // Odd rounds give 400 kept streams in 800 rounds. Once more than 20 are held the
            // oldest is freed, so 380 go here and 20 remain for audio::Free.
            kept.push_back(channel);
        }
        if (kept.size() > 20) {
            audio::StreamFree(kept.front()); // possibly while its end sync runs
            kept.erase(kept.begin());
        }
    }
    // The rest are left for Free.
}

void Stress(int device) {
    ASSERT_TRUE(audio::Init(device, audio::kOutputRate, 0));
    Caller caller;
    std::atomic<bool> done{false};
    std::thread renderer;
    if (device == audio::kDeviceOffline) {
        renderer = std::thread([&] {
            std::vector<std::int16_t> out(2 * 512);
            while (!done) {
                EXPECT_TRUE(audio::RenderOffline(out));
            }
        });
    }
    std::deque<tools::MemoryFile> first;
    std::deque<tools::MemoryFile> second;
    std::thread one([&] { Control(caller, first, 1); });
    std::thread two([&] { Control(caller, second, 2); });
    one.join();
    two.join();
    // Set only after both controllers are joined, so that offline rendering overlaps all of their
    // calls.
    done = true;
    if (renderer.joinable()) {
        renderer.join();
    }
    EXPECT_TRUE(audio::Free());
    for (const auto* files : {&first, &second}) {
        EXPECT_EQ(files->size(), static_cast<std::size_t>(kRounds));
        for (const auto& file : *files) {
            // 0 would mean a leaked file and 2 a double close. The check has to follow
            // audio::Free, which closes the streams still held.
            ASSERT_EQ(file.closeCount, 1);
        }
    }
    if (device == audio::kDeviceOffline) {
        EXPECT_GT(caller.ends, 0);
        EXPECT_GT(caller.timers, 0);
    }
}

TEST(OutputStress, TwoThreadsControlStreamsWhileAThirdRendersOffline) {
    Stress(audio::kDeviceOffline);
}

TEST(OutputStress, TwoThreadsControlStreamsWhileTheRenderThreadPlays) {
    Stress(audio::kDeviceNull);
}

} // namespace
} // namespace vorlane

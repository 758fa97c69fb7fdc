#include "audio/output/AudioOutput.h"
#include "audio/output/DeviceChoice.h"
#include "tests/support/OutputFixture.h"
#include "tests/support/SoundServer.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vorlane {
namespace {

constexpr int kRounds = 200;

// The device's events as they come, for the test to wait on.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<audio::DeviceEvent> seen;

    static void Proc(audio::DeviceEvent event, const char* /*device*/, void* user) {
        auto& events = *static_cast<Events*>(user);
        const std::lock_guard lock(events.mutex);
        events.seen.push_back(event);
        events.changed.notify_all();
    }
    // After the events seen so far.
    bool WaitFor(audio::DeviceEvent event, std::size_t after) {
        std::unique_lock lock(mutex);
        // A deadline against a hang, not a measurement.
        return changed.wait_for(lock, std::chrono::seconds(60), [&] {
            return std::find(seen.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(after, seen.size())),
                             seen.end(), event) != seen.end();
        });
    }
    std::size_t Count() {
        const std::lock_guard lock(mutex);
        return seen.size();
    }
};

// The user's pauses, stops and device choices, each of which may flush or
// reopen the stream under the render thread.
void Control(audio::Handle channel) {
    for (int round = 0; round < kRounds; ++round) {
        audio::ChannelPause(channel);
        audio::ChannelPlay(channel, false);
        if (round % 10 == 0) {
            audio::ChooseOutputDevice(round % 20 == 0 ? "Second" : "");
        }
        audio::ChannelStop(channel);
        audio::ChannelPlay(channel, false);
    }
}

// Through a sound server of the test's own: control from other threads while
// the stream plays, and a server that dies and comes back, race nothing.
TEST(ServerDevice, ControlFromOtherThreadsAndALostServerRaceNothing) {
    if (!test::SoundServer::Installed()) {
        GTEST_SKIP() << "no PulseAudio here (pulseaudio and pulseaudio-utils)";
    }
    test::TempFolder temp;
    test::SoundServer server(temp);
    if (!server.Running()) {
        GTEST_SKIP() << "the PulseAudio server does not start here";
    }
    for (const auto& variable : server.Environment()) {
        const auto equals = variable.find('=');
        ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    Events events;
    audio::SetDeviceEventProc(Events::Proc, &events);
    ASSERT_TRUE(audio::Init(audio::kDeviceDefault, audio::kOutputRate, 0));
    tools::MemoryFile file{tools::WavFile16(2, audio::kOutputRate, test::Ramp(2 * 4410))};
    const audio::Handle channel = file.Open(audio::kChannelFlagLoop);
    ASSERT_NE(channel, 0U);
    ASSERT_TRUE(audio::ChannelPlay(channel, true));

    std::thread one(Control, channel);
    std::thread two(Control, channel);
    one.join();
    two.join();
    audio::ChooseOutputDevice("");
    ASSERT_TRUE(audio::ChannelPlay(channel, false));

    const std::size_t before = events.Count();
    server.Stop();
    ASSERT_TRUE(events.WaitFor(audio::DeviceEvent::Unavailable, before));
    const std::size_t gone = events.Count();
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(events.WaitFor(audio::DeviceEvent::Opened, gone));
    std::thread three(Control, channel);
    three.join();
    EXPECT_TRUE(audio::Free());
    audio::SetDeviceEventProc(nullptr, nullptr);
    EXPECT_EQ(file.closeCount, 1);
}

} // namespace
} // namespace vorlane

#include "audio/output/DeviceChoice.h"
#include "audio/output/AudioOutput.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vorlane {
namespace {

// The device's events as they come, for a test to wait on.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<audio::DeviceEvent, std::string>> seen;

    static void Proc(audio::DeviceEvent event, const char* device, void* user) {
        auto& events = *static_cast<Events*>(user);
        const std::lock_guard lock(events.mutex);
        events.seen.emplace_back(event, device);
        events.changed.notify_all();
    }
    bool WaitFor(audio::DeviceEvent event) {
        std::unique_lock lock(mutex);
        // A deadline against a hang, not a measurement.
        return changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::ranges::any_of(seen, [&](const auto& one) { return one.first == event; });
        });
    }
};

// The device is looked for when the first frame is to play: a chosen device
// that is not there then gives way to the default, which plays, and says so once.
TEST(DeviceChoice, AMissingChoicePlaysOnTheDefaultAndSaysSo) {
    Events events;
    audio::SetDeviceEventProc(Events::Proc, &events);
    audio::ChooseOutputDevice("No such output");
    ASSERT_TRUE(audio::Init(audio::kDeviceDefault, audio::kOutputRate, 0));
    {
        const std::lock_guard lock(events.mutex);
        EXPECT_TRUE(events.seen.empty());
    }

    tools::MemoryFile file{tools::WavFile16(1, audio::kOutputRate, test::Ramp(4410))};
    const audio::Handle channel = file.Open();
    ASSERT_NE(channel, 0U);
    audio::ChannelPlay(channel, true);
    ASSERT_TRUE(events.WaitFor(audio::DeviceEvent::ChosenMissing));
    audio::EngineStats stats{};
    ASSERT_TRUE(audio::GetEngineStats(&stats));
    EXPECT_EQ(stats.device, audio::kDeviceDefault);
    EXPECT_TRUE(audio::Free());

    audio::SetDeviceEventProc(nullptr, nullptr);
    audio::ChooseOutputDevice("");
    const std::lock_guard lock(events.mutex);
    ASSERT_EQ(events.seen.size(), 1U);
    EXPECT_EQ(events.seen[0].second, "No such output");
}

} // namespace
} // namespace vorlane

#include "audio/output/DeviceKeeper.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/DeviceChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorlane {
namespace {

using Log = std::vector<std::string>;

// A sound system the test controls: what the keeper asks of it and the events
// it says go into one log, in the order they happen.
class FakeOutputs final : public audio::KeptOutputs {
public:
    explicit FakeOutputs(Log& log) : log_(log) {}

    bool starts = true;
    std::vector<std::string> outputs; // besides the default
    bool broken = false;
    bool moved = false;

    bool Start() override {
        log_.emplace_back("start");
        return starts;
    }
    bool OpenOutput(const std::string& name) override {
        log_.push_back("open " + name);
        open_ = name.empty() || Has(name);
        broken = false;
        return open_;
    }
    bool IsOpen() const override { return open_; }
    void Close() override {
        if (std::exchange(open_, false)) {
            log_.emplace_back("close");
        }
    }
    void Release() override {
        log_.emplace_back("release");
        open_ = false;
    }
    bool Has(const std::string& name) override { return std::ranges::count(outputs, name) > 0; }
    bool Broken() const override { return broken; }
    bool Stalled(Clock::time_point /*now*/) override { return false; }
    bool TakeMoved() override { return std::exchange(moved, false); }
    // Every Check may try again.
    std::chrono::milliseconds RetryInterval() const override { return {}; }

private:
    Log& log_;
    bool open_ = false;
};

class DeviceKeeperTest : public ::testing::Test {
protected:
    void SetUp() override { audio::SetDeviceEventProc(Proc, &log); }
    void TearDown() override {
        audio::SetDeviceEventProc(nullptr, nullptr);
        audio::ChooseOutputDevice("");
    }
    // What came since the last look.
    Log Next() {
        return {log.begin() + static_cast<std::ptrdiff_t>(std::exchange(seen_, log.size())),
                log.end()};
    }

    Log log;
    FakeOutputs outputs{log};
    std::atomic<std::uint64_t> played{0};
    std::atomic<std::uint64_t> underrun{0};
    audio::DeviceKeeper keeper{outputs, 256, played, underrun};

private:
    static void Proc(audio::DeviceEvent event, const char* device, void* user) {
        static constexpr const char* kNames[] = {"Lost", "Opened", "Unavailable", "ChosenMissing",
                                                 "Underrun"};
        static_cast<Log*>(user)->push_back(std::string(kNames[static_cast<int>(event)]) + ":" +
                                           device);
    }
    std::size_t seen_ = 0;
};

// A lost output is said before anything closes it (a close may wait for a
// stalled server), then opened afresh.
TEST_F(DeviceKeeperTest, ALostOutputIsSaidBeforeItIsReleasedAndOpenedAgain) {
    EXPECT_TRUE(keeper.Wake());
    EXPECT_EQ(Next(), (Log{"start", "open "}));
    EXPECT_FALSE(keeper.Wake());
    keeper.Check();
    EXPECT_TRUE(Next().empty());

    outputs.broken = true;
    keeper.Check();
    EXPECT_EQ(Next(), (Log{"Lost:", "release", "start", "open ", "Opened:"}));
    outputs.broken = true;
    EXPECT_TRUE(keeper.Wake());
    EXPECT_EQ(Next(), (Log{"Lost:", "release", "start", "open ", "Opened:"}));
    EXPECT_EQ(keeper.Kind(), audio::kDeviceDefault);
}

// While nothing opens, the null device keeps time and opening is tried again.
TEST_F(DeviceKeeperTest, WhileNothingOpensTheNullDeviceKeepsTimeUntilAnOutputOpens) {
    outputs.starts = false;
    keeper.Wake();
    EXPECT_EQ(Next(), (Log{"start", "release", "Unavailable:"}));
    EXPECT_EQ(keeper.Kind(), audio::kDeviceNull);
    const std::vector<std::int16_t> block(2 * 256);
    EXPECT_TRUE(keeper.WriteToFallback(block));
    keeper.Check();
    EXPECT_EQ(Next(), (Log{"start", "release"}));

    outputs.starts = true;
    keeper.Check();
    EXPECT_EQ(Next(), (Log{"start", "open ", "Opened:"}));
    EXPECT_EQ(keeper.Kind(), audio::kDeviceDefault);
    EXPECT_FALSE(keeper.WriteToFallback(block));
}

// A chosen output that goes (the system moves the stream, or it is lost)
// gives way to the default, said once; a new choice reopens at once.
TEST_F(DeviceKeeperTest, AChosenOutputThatGoesGivesWayToTheDefaultSaidOnce) {
    outputs.outputs = {"Headset"};
    audio::ChooseOutputDevice("Headset");
    keeper.Wake();
    EXPECT_EQ(Next(), (Log{"start", "open Headset"}));

    outputs.outputs.clear();
    outputs.moved = true;
    keeper.Check();
    EXPECT_EQ(Next(), (Log{"ChosenMissing:Headset"}));
    outputs.broken = true;
    keeper.Check();
    EXPECT_EQ(Next(), (Log{"Lost:", "release", "start", "open Headset", "open ", "Opened:"}));

    audio::ChooseOutputDevice("");
    keeper.Check();
    EXPECT_EQ(Next(), (Log{"close", "start", "open ", "Opened:"}));
}

} // namespace
} // namespace vorlane

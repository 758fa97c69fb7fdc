// The process state has one owner: freed the window's way (its own event loop's
// dispatcher, loaded on first activation) and the command line's way (its own
// queue, through the session) with sounds in flight and a track end posted, it
// leaves nothing behind that a sanitizer or the next soundtrack would find.

#include "audio/output/AudioOutput.h"
#include "cli/SoundtrackSession.h"
#include "player/SoundPlayer.h"
#include "player/Soundtrack.h"
#include "sound/AutoAdvance.h"
#include "sound/Location.h"
#include "sound/Trace.h"
#include "tests/support/SoundtrackFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <array>
#include <sstream>

namespace vorlane {
namespace {

bool Posted(const MainThreadQueue& queue) {
    pollfd wait{queue.Fd(), POLLIN, 0};
    return ::poll(&wait, 1, 0) == 1;
}

// Renders until a track end waits on Queue.
void RenderUntilPosted(const MainThreadQueue& queue) {
    std::array<std::int16_t, 2 * 256> block{};
    while (!Posted(queue)) {
        ASSERT_TRUE(audio::RenderOffline(block));
    }
}

struct CountingSink final : TraceSink {
    void Record(const TraceEvent& /*event*/) override { ++events; }
    int events = 0;
};

class SoundtrackFreeing : public ::testing::Test {
protected:
    void SetUp() override {
        test::SoundtrackArchive soundtrack;
        soundtrack.sequences = {test::OnceSequence("TO_1A_Full", 10),
                                test::EndlessSequence("SP_1", 11)};
        const auto record = soundtrack.Constant(4410, 5000);
        soundtrack.bank.Header(10, 7, record);
        soundtrack.bank.Header(11, 7, record);
        archive_ = soundtrack.Write(temp_);
    }

    // Plays a track that ends and one that never does, with Auto advance on,
    // a location and a trace sink, as a front end leaves them at quitting.
    void PlayInFlight(TSoundPlayer& player) {
        AutoAdvance = true;
        SetTraceSink(&sink_);
        player.PlaySequence("SP_1");
        player.PlaySequence("TO_1A_Full");
    }

    static void ExpectNothingLeft() {
        EXPECT_EQ(ArchiveFile, nullptr);
        EXPECT_EQ(SoundPlayer, nullptr);
        EXPECT_EQ(SoundBank, nullptr);
        EXPECT_FALSE(AutoAdvance);
        EXPECT_EQ(CurrentLocation(), LocationKey{});
        EXPECT_EQ(ActiveTraceSink(), nullptr);
    }

    test::TempFolder temp_;
    std::string archive_;
    CountingSink sink_;
};

TEST_F(SoundtrackFreeing, TheWindowsWayLeavesNothingBehind) {
    MainThreadQueue eventLoop; // stands in for the window's, which outlives the soundtrack
    bool ended = false;
    for (int start = 0; start < 2; ++start) { // a later start reopens the player
        auto sounds = std::make_unique<Soundtrack>(audio::kDeviceOffline, &eventLoop);
        EXPECT_EQ(SoundPlayer, &sounds->Player());
        EXPECT_TRUE(sounds->OpenAndLoad(archive_, [&ended] { ended = true; }).empty());
        EXPECT_NE(CurrentLocation(), LocationKey{});
        PlayInFlight(sounds->Player());
        RenderUntilPosted(eventLoop);
        EXPECT_GT(sink_.events, 0);
        sounds.reset();
        ExpectNothingLeft();
        eventLoop.RunPending(); // the end posted before quitting finds no handler
        EXPECT_FALSE(ended);
    }
}

TEST_F(SoundtrackFreeing, TheCommandLinesWayLeavesNothingBehind) {
    std::ostringstream out;
    std::ostringstream err;
    cli::Invocation call{{}, out, err};
    for (int run = 0; run < 2; ++run) {
        auto session =
            std::make_unique<cli::SoundtrackSession>(archive_, call, "play", audio::kDeviceOffline);
        bool ended = false;
        session->OnTrackEnded = [&ended] { ended = true; };
        PlayInFlight(*session->player);
        RenderUntilPosted(session->mainThread);
        session.reset(); // with the end still in its own queue
        ExpectNothingLeft();
        EXPECT_FALSE(ended);
    }
    EXPECT_EQ(err.str(), "");
}

} // namespace
} // namespace vorlane

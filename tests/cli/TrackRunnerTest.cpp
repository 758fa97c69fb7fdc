// The command line's track list on the one transport: a track end that was
// posted but had not run when the user skipped must not act on the next track.

#include "cli/TrackRunner.h"
#include "audio/output/AudioOutput.h"
#include "cli/SoundtrackSession.h"
#include "tests/support/SoundtrackFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <array>
#include <sstream>

namespace vorlane::cli {
namespace {

bool Posted(const MainThreadQueue& queue) {
    pollfd wait{queue.Fd(), POLLIN, 0};
    return ::poll(&wait, 1, 0) == 1;
}

TEST(TrackRunner, ASkipDropsTheEndPostedBeforeIt) {
    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    soundtrack.sequences = {test::OnceSequence("TO_1A_Full", 10), test::OnceSequence("SP_1", 11),
                            test::OnceSequence("SP_2", 12)};
    const auto record = soundtrack.Constant(4410, 5000);
    for (std::uint16_t id = 10; id <= 12; ++id) {
        soundtrack.bank.Header(id, 7, record);
    }
    const auto archive = soundtrack.Write(temp);
    std::ostringstream out;
    std::ostringstream err;
    Invocation call{{}, out, err};
    SoundtrackSession session(archive, call, "play", audio::kDeviceOffline);
    const AutoAdvanceScope autoAdvance(true);
    TrackRunner runner(*session.player, {"TO_1A_Full", "SP_1", "SP_2"}, 0.0F);
    session.OnTrackEnded = [&runner] { runner.TrackEnded(); };

    // The first track ends: its end is posted, and the key comes before it runs.
    runner.Start(0);
    std::array<std::int16_t, 2 * 256> block{};
    while (!Posted(session.mainThread)) {
        ASSERT_TRUE(audio::RenderOffline(block));
    }
    runner.Next();
    session.mainThread.RunPending();
    EXPECT_EQ(runner.StartedIndex(), 1U);
    EXPECT_EQ(runner.Starts(), 2U);
    EXPECT_TRUE(runner.Playing());

    // Stopped with an end posted: the end finds nothing playing.
    while (!Posted(session.mainThread)) {
        ASSERT_TRUE(audio::RenderOffline(block));
    }
    runner.Stop();
    session.mainThread.RunPending();
    EXPECT_EQ(runner.Starts(), 2U);
    EXPECT_FALSE(runner.Playing());
    session.OnTrackEnded = nullptr;
}

} // namespace
} // namespace vorlane::cli

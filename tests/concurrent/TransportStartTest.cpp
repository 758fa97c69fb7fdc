#include "audio/output/AudioOutput.h"
#include "player/SoundPlayerTarget.h"
#include "player/Soundtrack.h"
#include "player/Transport.h"
#include "tests/support/SoundtrackFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorlane {
namespace {

// Takes start, pause, resume, change level and start again on the main thread
// while the render thread of a real-time device plays them: a start holds the
// sound lock over the timers and channels it makes, and must neither race with
// the render thread's syncs and timers nor wait on it.
TEST(TransportStartTest, TakesStartAgainWhileTheRenderThreadPlaysThem) {
    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    soundtrack.sequences = {test::EndlessSequence("TO_1", 1)};
    soundtrack.bank.Header(1, 7, soundtrack.Constant(64, 3000));
    const auto path = soundtrack.Write(temp);

    Soundtrack sounds(audio::kDeviceNull);
    ASSERT_TRUE(sounds.OpenAndLoad(path, [] {}).empty());
    SoundPlayerTarget target(sounds.Player());
    Transport transport(target);
    for (int round = 0; round < 20; ++round) {
        transport.Start("TO_1", 0.0F);
        // Until the render thread is busy with it.
        const auto start = audio::EngineTime();
        while (audio::EngineTime() < start + 1024) {
            std::this_thread::yield();
            sounds.Queue().RunPending();
        }
        transport.SetLevel(-6.0F);
        transport.Pause();
        transport.Resume();
    }
    transport.Stop();
    EXPECT_GT(transport.Position(), 0U);
}

} // namespace
} // namespace vorlane

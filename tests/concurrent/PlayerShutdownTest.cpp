#include "audio/output/AudioOutput.h"
#include "player/SoundPlayer.h"
#include "player/Soundtrack.h"
#include "tests/support/SoundtrackFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace vorlane {
namespace {

// The soundtrack goes, in its one order, while the render thread of a real-time
// device keeps ending records (each a few frames long) and starting members
// under the sound lock: stopping, unlinking and freeing banks, sounds and
// sequences must not race with it, and freeing the output must not wait for
// it under that lock.
TEST(PlayerShutdownTest, PlayerGoesWhileTheRenderThreadEndsRecords) {
    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    // One record each: sounds on one item share its playing state, and the
    // sequence must keep the render thread busy whichever starts first.
    const auto record = soundtrack.Constant(32, 3000);
    const auto other = soundtrack.Constant(32, 2000);
    auto sequence = test::EndlessSequence("TO_1", 1);
    soundtrack.sequences = {sequence};
    soundtrack.projectSounds = {test::OnceSound("HN_1", 2)};
    soundtrack.bank.Header(1, 7, record);
    soundtrack.bank.Header(2, 7, other);
    const auto path = soundtrack.Write(temp);

    for (int round = 0; round < 10; ++round) {
        auto sounds = std::make_unique<Soundtrack>(audio::kDeviceNull);
        ASSERT_TRUE(sounds->OpenAndLoad(path, [] {}).empty());
        sounds->Player().PlaySequence("TO_1");
        sounds->Player().PlaySound("HN_1");
        // Until the render thread is busy with them.
        const auto start = audio::EngineTime();
        while (audio::EngineTime() < start + 2048) {
            std::this_thread::yield();
            sounds->Queue().RunPending();
        }
        sounds.reset();
    }
}

} // namespace
} // namespace vorlane

#include "audio/output/AudioOutput.h"
#include "export/TrackRenderer.h"
#include "player/OfflineRender.h"
#include "player/Soundtrack.h"
#include "sound/TrackEnded.h"
#include "tests/demo/DemoFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace vorlane::test {
namespace {

using tools::DemoSize;

// Every track of the small demo, over Ogg records at 22.05, 44.1 and 48 kHz,
// IMA and PCM: the dry run on stated lengths ends where the render does, to
// the render's block.
TEST(DemoEstimate, AnEstimateIsTheRenderedLengthToABlock) {
    Soundtrack sounds(audio::kDeviceOffline);
    sounds.OpenAndLoad(DemoArchive::Path(DemoSize::Small), [] {});
    const ExportSettings settings;
    TrackRenderer renderer(sounds.Player(), sounds.Queue(), settings);
    SetTrackEndedHandler([&renderer] { renderer.TrackEnded(); });
    for (const auto id : tools::DemoTrackIds(DemoSize::Small)) {
        const ExportTrack track{std::string(id), std::string(id), {}};
        const auto estimate = renderer.Estimate(track);
        std::uint64_t frames = 0;
        renderer.Render(
            track, [&frames](std::span<const std::int16_t> block) { frames += block.size() / 2; },
            [](std::uint64_t /*frames*/) {});
        ASSERT_TRUE(estimate) << id;
        EXPECT_NEAR(static_cast<double>(*estimate), static_cast<double>(frames),
                    kOfflineBlockFrames)
            << id;
    }
    SetTrackEndedHandler(nullptr);
}

} // namespace
} // namespace vorlane::test

#include "cli/Command.h"
#include "tests/demo/DemoFixture.h"
#include "tests/support/TempFolder.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vorlane::test {
namespace {

using tools::DemoSize;

// One line of the render summary: track, file, start, seconds, "ended" or "cut".
struct Rendered {
    std::string track;
    std::string file;
    double seconds = 0.0;
    std::string end;
};

std::vector<Rendered> ParseSummary(const std::string& summary) {
    std::vector<Rendered> tracks;
    std::istringstream lines(summary);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Rendered track;
        std::string start;
        std::getline(fields, track.track, '\t');
        std::getline(fields, track.file, '\t');
        std::getline(fields, start, '\t');
        fields >> track.seconds >> track.end;
        tracks.push_back(track);
    }
    return tracks;
}

struct Loudness {
    double lufs = -200.0; // integrated
    double truePeakDb = -200.0;
};

// An EBU R128 meter over a 16-bit WAV file as the render command writes it.
Loudness LoudnessOf(const std::string& wav) {
    std::ifstream file(wav, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    constexpr std::size_t kHeader = 44;
    if (bytes.size() <= kHeader) {
        return {};
    }
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8U);
    };
    const unsigned channels = u16(22);
    const unsigned long rate = u16(24) | (static_cast<unsigned long>(u16(26)) << 16U);
    std::vector<std::int16_t> samples((bytes.size() - kHeader) / 2);
    std::memcpy(samples.data(), bytes.data() + kHeader, samples.size() * 2);

    const std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
        ebur128_init(channels, rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
        [](ebur128_state* state) { ebur128_destroy(&state); });
    ebur128_add_frames_short(meter.get(), samples.data(), samples.size() / channels);
    Loudness loudness;
    ebur128_loudness_global(meter.get(), &loudness.lufs);
    double peak = 0.0;
    for (unsigned c = 0; c < channels; ++c) {
        double channelPeak = 0.0;
        ebur128_true_peak(meter.get(), c, &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    loudness.truePeakDb = 20.0 * std::log10(std::max(peak, 1e-10));
    return loudness;
}

// The small demo through the whole pipeline, as the README's command renders the full one:
// every track with Auto advance comes to its end by itself, in a time that scales to the 24
// to 75 seconds of the full demo, at the loudness of its neighbours (-18 LUFS, give or take
// 1.5 LU) and with headroom (true peak below -1 dBTP).
TEST(DemoRender, EveryTrackEndsWithAutoAdvanceAndIsHeard) {
    const TempFolder out;
    std::ostringstream summary;
    std::ostringstream err;
    const std::vector<std::string> args{"render", DemoArchive::Path(DemoSize::Small),
                                        "--auto-advance", "-o", out.Path("wav")};
    ASSERT_EQ(cli::Run(args, summary, err), 0) << err.str();

    const auto tracks = ParseSummary(summary.str());
    const auto ids = tools::DemoTrackIds(DemoSize::Small);
    ASSERT_EQ(tracks.size(), ids.size()) << summary.str();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto& track = tracks[i];
        EXPECT_EQ(track.track, ids[i]);
        EXPECT_EQ(track.end, "ended") << track.track;
        // A quarter of the full demo's clips, and a second of silence that does not shrink.
        EXPECT_GE(track.seconds, 6.0) << track.track;
        EXPECT_LE(track.seconds, 22.0) << track.track;
        const auto loudness = LoudnessOf(track.file);
        EXPECT_NEAR(loudness.lufs, -18.0, 1.5) << track.track;
        EXPECT_LT(loudness.truePeakDb, -1.0) << track.track;
    }
}

} // namespace
} // namespace vorlane::test

#include "cli/Command.h"
#include "tests/demo/DemoFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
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
    double peakDb = -200.0;
    double rmsDb = -200.0;
};

Loudness LoudnessOf(const std::string& wav) {
    std::ifstream file(wav, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    double peak = 0.0;
    double energy = 0.0;
    std::size_t count = 0;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2, ++count) {
        const auto sample = static_cast<std::int16_t>(
            static_cast<unsigned char>(bytes[at]) |
            (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8U));
        const double value = sample / 32768.0;
        peak = std::max(peak, std::abs(value));
        energy += value * value;
    }
    const auto db = [](double gain) { return 20.0 * std::log10(std::max(gain, 1e-10)); };
    return {db(peak), db(std::sqrt(energy / static_cast<double>(std::max<std::size_t>(count, 1))))};
}

// The small demo through the whole pipeline, as the README's command renders the full one:
// every track with Auto advance comes to its end by itself, in a time that scales to the 20
// to 90 seconds of the full demo, and is heard: music at a sane level, never clipping.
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
        // A quarter of the full demo's clips: 5 to 22.5 seconds, and a second of silence
        // that does not shrink.
        EXPECT_GE(track.seconds, 4.0) << track.track;
        EXPECT_LE(track.seconds, 25.0) << track.track;
        const auto loudness = LoudnessOf(track.file);
        EXPECT_GT(loudness.rmsDb, -40.0) << track.track;
        EXPECT_LT(loudness.peakDb, -1.0) << track.track;
    }
}

} // namespace
} // namespace vorlane::test

#include "tests/server/SoundServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vorlane {
namespace {

constexpr std::size_t kRate = 44100;
const std::string kArchive = std::string(VORLANE_SMALL_DEMO_FOLDER) + "sound.vlb";
const std::string kTrack = "TO_1A_Full";

using Samples = std::vector<std::int16_t>; // interleaved stereo

// The offline render of the take play plays (same track, same seed).
Samples Render(const test::TempFolder& temp, int seconds) {
    const std::string out = temp.Path("reference.wav");
    test::ChildProcess render({VORLANE_CLI_PROGRAM, "render", kArchive, kTrack, "--seed", "1",
                               "--seconds", std::to_string(seconds), "-o", out},
                              "", {});
    if (render.Wait() != 0) {
        return {};
    }
    std::ifstream file(out, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const auto data = bytes.find("data");
    Samples samples((bytes.size() - data - 8) / 2);
    std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
    return samples;
}

// Frames from a sink's monitor, from the first that is not silent.
Samples HeardFromFirstSound(const test::ChildProcess& recorder, std::size_t frames) {
    Samples samples(2 * frames);
    auto bytes = std::as_writable_bytes(std::span(samples));
    std::span<char> out(reinterpret_cast<char*>(bytes.data()), bytes.size());
    std::size_t kept = 0;
    while (kept < samples.size()) {
        const std::size_t want = (samples.size() - kept) * 2;
        const std::size_t got = recorder.Read(out.subspan(kept * 2, want)) / 2;
        if (got == 0) {
            samples.resize(kept);
            break;
        }
        const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(kept);
        const auto end = begin + static_cast<std::ptrdiff_t>(got);
        if (kept == 0) {
            // Whole frames only, from the first frame with sound.
            auto first = std::find_if(begin, end, [](std::int16_t s) { return s != 0; });
            first -= (first - begin) % 2;
            std::copy(first, end, begin);
            kept = static_cast<std::size_t>(end - first);
        } else {
            kept += got;
        }
    }
    return samples;
}

// For a failure's message: play's stderr, to its end.
std::string AllSaid(test::ChildProcess& play) {
    play.Send("q");
    play.WaitForErrorLine("\x01"); // never printed: reads to the end
    return "\nplay said: " + play.ErrorText();
}

// The server's monitor may miss a stream's first fragment: what it heard from
// 0.1 s on.
Samples Settled(const Samples& heard) {
    const auto skip = static_cast<std::ptrdiff_t>(std::min(heard.size(), 2 * kRate / 10));
    return {heard.begin() + skip, heard.end()};
}

// Where in the reference these frames are, frame for frame; npos if nowhere.
std::size_t FindIn(const Samples& reference, const Samples& heard) {
    if (heard.empty()) {
        return std::string::npos;
    }
    for (std::size_t at = 0; at + heard.size() <= reference.size(); at += 2) {
        if (std::equal(heard.begin(), heard.end(),
                       reference.begin() + static_cast<std::ptrdiff_t>(at))) {
            return at / 2;
        }
    }
    return std::string::npos;
}

class RealServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::SoundServer::Installed()) {
            GTEST_SKIP() << "no PulseAudio here (pulseaudio and pulseaudio-utils)";
        }
        server_ = std::make_unique<test::SoundServer>(temp_);
        if (!server_->Running()) {
            GTEST_SKIP() << "the PulseAudio server does not start here: see "
                         << temp_.Path("server.log");
        }
    }

    std::unique_ptr<test::ChildProcess> Play(const std::vector<std::string>& extra) const {
        std::vector<std::string> args{VORLANE_CLI_PROGRAM, "play", kArchive, kTrack, "--seed", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<test::ChildProcess>(
            args, "", server_->Environment(),
            test::ChildStreams{.inputPipe = true, .output = true, .errors = true});
    }

    test::TempFolder temp_;
    std::unique_ptr<test::SoundServer> server_;
};

// What reaches the sink is the offline render, bit for bit; killed and
// started again, the server gets the take back, further on (time went on
// while it was away), bit for bit again.
TEST_F(RealServerTest, TheSinkGetsTheOfflineRenderAndGetsItBackAfterARestart) {
    const Samples reference = Render(temp_, 10);
    ASSERT_FALSE(reference.empty());
    auto recorder = server_->Record("first");
    auto play = Play({});

    const Samples before = HeardFromFirstSound(*recorder, 2 * kRate);
    ASSERT_EQ(before.size(), 4 * kRate);
    const std::size_t start = FindIn(reference, Settled(before));
    ASSERT_NE(start, std::string::npos)
        << "what the sink got differs from the offline render" << AllSaid(*play);
    EXPECT_LT(start, kRate / 5) << "the take started elsewhere than at its beginning";

    server_->Stop();
    ASSERT_TRUE(play->WaitForErrorLine("was lost")) << play->ErrorText();
    ASSERT_TRUE(play->WaitForErrorLine("no audio device can be opened")) << play->ErrorText();
    ASSERT_TRUE(server_->Start());
    recorder = server_->Record("first");
    ASSERT_TRUE(play->WaitForErrorLine("playing on the default audio device")) << play->ErrorText();

    const Samples after = HeardFromFirstSound(*recorder, kRate);
    ASSERT_EQ(after.size(), 2 * kRate);
    const std::size_t resumed = FindIn(reference, Settled(after));
    ASSERT_NE(resumed, std::string::npos)
        << "what the sink got after the restart differs" << AllSaid(*play);
    EXPECT_GT(resumed, start + 2 * kRate);
    play->Send("q");
    EXPECT_EQ(play->Wait(), 0) << play->ErrorText();
}

// Frames from the recorder until a tenth of a second of silence follows sound.
Samples HeardUntilSilence(const test::ChildProcess& recorder) {
    Samples heard;
    std::size_t silent = 0;
    std::array<std::int16_t, 2 * 441> chunk{};
    auto bytes = std::as_writable_bytes(std::span(chunk));
    while (silent < kRate / 10) {
        const std::size_t got =
            recorder.Read({reinterpret_cast<char*>(bytes.data()), bytes.size()}) / 4;
        if (got == 0) {
            break;
        }
        for (std::size_t frame = 0; frame < got; ++frame) {
            const bool quiet = chunk[2 * frame] == 0 && chunk[2 * frame + 1] == 0;
            silent = quiet ? silent + 1 : 0;
        }
        heard.insert(heard.end(), chunk.begin(), chunk.begin() + 2 * got);
    }
    return heard;
}

// Quitting fades the take out over 17 ms (768 frames), heard to the end:
// the sink gets the render unchanged up to the fade, then less and less of it.
TEST_F(RealServerTest, QuittingFadesTheTakeOutAndTheSinkHearsTheFade) {
    const Samples reference = Render(temp_, 10);
    ASSERT_FALSE(reference.empty());
    auto recorder = server_->Record("first");
    auto play = Play({});
    ASSERT_EQ(HeardFromFirstSound(*recorder, kRate).size(), 2 * kRate);
    play->Send("q");
    const Samples heard = HeardUntilSilence(*recorder);
    EXPECT_EQ(play->Wait(), 0);

    auto last = static_cast<std::size_t>(
        std::find_if(heard.rbegin(), heard.rend(), [](std::int16_t s) { return s != 0; }) -
        heard.rbegin());
    last = (heard.size() - last) / 2; // frames up to the last one with sound
    ASSERT_GT(last, 2048U);
    const Samples before(heard.begin() + static_cast<std::ptrdiff_t>(2 * (last - 2048)),
                         heard.begin() + static_cast<std::ptrdiff_t>(2 * (last - 2048 + 256)));
    const std::size_t found = FindIn(reference, before);
    ASSERT_NE(found, std::string::npos) << AllSaid(*play);
    const std::size_t at = found - (last - 2048); // the reference's frame 0 in heard
    std::size_t unchanged = last - 2048;
    while (unchanged < last && heard[2 * unchanged] == reference[2 * (at + unchanged)] &&
           heard[2 * unchanged + 1] == reference[2 * (at + unchanged) + 1]) {
        ++unchanged;
    }
    EXPECT_GE(last - unchanged, 500U)
        << "the sound stopped within " << last - unchanged << " frames";
    EXPECT_LE(last - unchanged, 770U);
    for (std::size_t frame = unchanged; frame < last; ++frame) {
        for (std::size_t side = 0; side < 2; ++side) {
            ASSERT_LE(std::abs(heard[2 * frame + side]),
                      std::abs(reference[2 * (at + frame) + side]) + 1)
                << "louder than the render at fade frame " << frame - unchanged;
        }
    }
}

// A device is chosen by name (a name that is not there is refused with the
// list); when the chosen device goes, the default plays on, bit for bit.
TEST_F(RealServerTest, PlaysOnTheChosenDeviceAndFallsBackToTheDefaultWhenItGoes) {
    auto list = Play({"--list-devices"});
    EXPECT_EQ(list->Wait(), 0);
    std::array<char, 256> listed{};
    EXPECT_EQ(std::string(listed.data(), list->Read(listed)), "First\nSecond\n");

    auto wrong = Play({"--device", "Third"});
    EXPECT_EQ(wrong->Wait(), 2);
    EXPECT_TRUE(wrong->WaitForErrorLine("the audio devices are \"First\", \"Second\""));

    const Samples reference = Render(temp_, 10);
    ASSERT_FALSE(reference.empty());
    auto onSecond = server_->Record("second");
    auto onFirst = server_->Record("first");
    auto play = Play({"--device", "Second"});
    const Samples chosen = HeardFromFirstSound(*onSecond, kRate);
    ASSERT_NE(FindIn(reference, Settled(chosen)), std::string::npos) << AllSaid(*play);

    ASSERT_EQ(server_->Control({"unload-module", "2"}), 0); // the second null sink
    ASSERT_TRUE(play->WaitForErrorLine("\"Second\" is not there: playing on the default"))
        << play->ErrorText();
    const Samples fallen = HeardFromFirstSound(*onFirst, kRate);
    ASSERT_EQ(fallen.size(), 2 * kRate);
    EXPECT_NE(FindIn(reference, Settled(fallen)), std::string::npos) << AllSaid(*play);
    play->Send("q");
    EXPECT_EQ(play->Wait(), 0) << play->ErrorText();
}

} // namespace
} // namespace vorlane

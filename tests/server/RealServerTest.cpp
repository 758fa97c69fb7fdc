#include "tests/support/SoundServer.h"

#include <gtest/gtest.h>

#include <csignal>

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

// play's stderr, to its end (it has ended, or is sent q first).
const std::string& AllSaid(test::ChildProcess& play) {
    play.Send("q");
    play.WaitForErrorLine("\x01"); // never printed: reads to the end
    return play.ErrorText();
}

// The sound play said it dropped in all, in ms (its last line; 0 without it).
std::uint64_t ReportedDropMs(test::ChildProcess& play) {
    const std::string& said = AllSaid(play);
    const auto end = said.find(" ms of sound dropped in all");
    if (end == std::string::npos) {
        return 0;
    }
    const auto begin = said.rfind(' ', end - 1) + 1;
    return std::stoull(said.substr(begin, end - begin));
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

bool SameFrame(const Samples& heard, std::size_t at, const Samples& reference, std::size_t frame) {
    return 2 * frame + 1 < reference.size() && heard[2 * at] == reference[2 * frame] &&
           heard[2 * at + 1] == reference[2 * frame + 1];
}

// How heard frames follow the offline render: each frame the render's next, or
// silence put in (a dropout, which play must report) before the render goes on
// where it stood. The first frame of neither kind ends the following.
struct Following {
    std::size_t start = std::string::npos; // the render's frame heard first
    std::size_t followed = 0;              // heard frames up to the first of neither kind
    std::size_t end = 0;                   // the render's frame after those
    std::size_t silence = 0;               // frames of silence put in among them
    std::size_t dropouts = 0;

    bool Whole(const Samples& heard) const {
        return start != std::string::npos && 2 * followed == heard.size();
    }
};

Following Follow(const Samples& reference, const Samples& heard) {
    constexpr std::size_t kBlock = 256; // found in the render: where the heard frames are
    Following following;
    following.start =
        FindIn(reference, {heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(
                                                              std::min(heard.size(), 2 * kBlock))});
    if (following.start == std::string::npos) {
        return following;
    }
    std::size_t frame = following.start;
    bool inDropout = false;
    std::size_t at = 0;
    for (; 2 * at < heard.size(); ++at) {
        if (SameFrame(heard, at, reference, frame)) {
            ++frame;
            inDropout = false;
        } else if (heard[2 * at] == 0 && heard[2 * at + 1] == 0) {
            following.dropouts += inDropout ? 0 : 1;
            inDropout = true;
            ++following.silence;
        } else {
            break;
        }
    }
    following.followed = at;
    following.end = frame;
    return following;
}

// For a failure's message.
std::string Differs(const Following& following) {
    if (following.start == std::string::npos) {
        return "the sink's first frames are nowhere in the offline render";
    }
    return "the sink's frame " + std::to_string(following.followed) +
           " is neither the offline render's frame " + std::to_string(following.end) +
           " nor silence";
}

// Every dropout heard is one play reported: the silence put in is within what
// it said it dropped.
void ExpectDropoutsReported(test::ChildProcess& play, std::initializer_list<Following> heard) {
    std::size_t silence = 0;
    std::size_t dropouts = 0;
    for (const auto& following : heard) {
        silence += following.silence;
        dropouts += following.dropouts;
    }
    const std::uint64_t reported = ReportedDropMs(play);
    EXPECT_LE((silence * 1000 + kRate - 1) / kRate, reported)
        << "the sink heard " << dropouts << " dropouts (" << silence
        << " frames) that play did not report; it said:\n"
        << play.ErrorText();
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

// What reaches the sink is the offline render, bit for bit, with no dropout
// play does not report; killed and started again, the server gets the take
// back, further on (time went on while it was away), bit for bit again.
TEST_F(RealServerTest, TheSinkGetsTheOfflineRenderAndGetsItBackAfterARestart) {
    const Samples reference = Render(temp_, 10);
    ASSERT_FALSE(reference.empty());
    auto recorder = server_->Record("first");
    auto play = Play({});

    const Samples before = HeardFromFirstSound(*recorder, 2 * kRate);
    ASSERT_EQ(before.size(), 4 * kRate);
    const Following first = Follow(reference, Settled(before));
    ASSERT_TRUE(first.Whole(Settled(before)))
        << Differs(first) << "\nplay said: " << AllSaid(*play);
    EXPECT_LT(first.start, kRate / 5) << "the take started elsewhere than at its beginning";

    server_->Stop();
    ASSERT_TRUE(play->WaitForErrorLine("was lost")) << play->ErrorText();
    ASSERT_TRUE(play->WaitForErrorLine("no audio device can be opened")) << play->ErrorText();
    ASSERT_TRUE(server_->Start());
    recorder = server_->Record("first");
    ASSERT_TRUE(play->WaitForErrorLine("playing on the default audio device")) << play->ErrorText();

    const Samples after = HeardFromFirstSound(*recorder, kRate);
    ASSERT_EQ(after.size(), 2 * kRate);
    const Following second = Follow(reference, Settled(after));
    ASSERT_TRUE(second.Whole(Settled(after)))
        << "after the restart: " << Differs(second) << "\nplay said: " << AllSaid(*play);
    EXPECT_GT(second.start, first.end);
    EXPECT_TRUE(play->Send("q"));
    EXPECT_EQ(play->Wait(), 0) << play->ErrorText();
    ExpectDropoutsReported(*play, {first, second});
}

// A server that has the stream and stops draining it (it hangs): play says
// the device was lost, and when the server goes on, the take goes on from
// where it stood, bit for bit.
TEST_F(RealServerTest, AServerThatStopsDrainingIsReportedAndTheTakeGoesOn) {
    const Samples reference = Render(temp_, 10);
    ASSERT_FALSE(reference.empty());
    auto recorder = server_->Record("first");
    auto play = Play({});
    const Samples before = Settled(HeardFromFirstSound(*recorder, kRate));
    const Following first = Follow(reference, before);
    ASSERT_TRUE(first.Whole(before)) << Differs(first) << "\nplay said: " << AllSaid(*play);

    server_->Signal(SIGSTOP);
    const bool reported = play->WaitForErrorLine("the default audio device was lost");
    server_->Signal(SIGCONT);
    ASSERT_TRUE(reported) << "while the server hung: " << play->ErrorText();
    ASSERT_TRUE(play->WaitForErrorLine("playing on the default audio device")) << play->ErrorText();
    recorder = server_->Record("first");
    const Samples after = Settled(HeardFromFirstSound(*recorder, kRate));
    const Following second = Follow(reference, after);
    ASSERT_TRUE(second.Whole(after))
        << "after the hang: " << Differs(second) << "\nplay said: " << AllSaid(*play);
    EXPECT_GE(second.start, first.end) << "the take went back";
    EXPECT_TRUE(play->Send("q"));
    EXPECT_EQ(play->Wait(), 0) << play->ErrorText();
    ExpectDropoutsReported(*play, {first, second});
}

// Frames from the recorder until Quiet frames of silence follow sound.
Samples HeardUntilSilence(const test::ChildProcess& recorder, std::size_t quiet) {
    Samples heard;
    std::size_t silent = 0;
    std::array<std::int16_t, 2 * 441> chunk{};
    auto bytes = std::as_writable_bytes(std::span(chunk));
    while (silent < quiet) {
        const std::size_t got =
            recorder.Read({reinterpret_cast<char*>(bytes.data()), bytes.size()}) / 4;
        if (got == 0) {
            break;
        }
        for (std::size_t frame = 0; frame < got; ++frame) {
            const bool still = chunk[2 * frame] == 0 && chunk[2 * frame + 1] == 0;
            silent = still ? silent + 1 : 0;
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
    EXPECT_TRUE(play->Send("q"));
    EXPECT_EQ(play->Wait(), 0);
    // Played out: what the sink got is in the recording, up to a silence
    // longer than any dropout play reported.
    const std::uint64_t dropped = ReportedDropMs(*play);
    const Samples heard = HeardUntilSilence(*recorder, kRate / 10 + (dropped + 1) * kRate / 1000);

    const Following unchanged = Follow(reference, heard);
    ASSERT_NE(unchanged.start, std::string::npos) << Differs(unchanged) << play->ErrorText();
    auto last = static_cast<std::size_t>(
        std::find_if(heard.rbegin(), heard.rend(), [](std::int16_t s) { return s != 0; }) -
        heard.rbegin());
    last = (heard.size() - last) / 2; // frames up to the last one with sound
    const std::size_t fade = last - std::min(last, unchanged.followed);
    EXPECT_GE(fade, 500U) << "the sound stopped within " << fade << " frames";
    EXPECT_LE(fade, 770U);
    for (std::size_t frame = 0; frame < fade; ++frame) {
        const std::size_t at = unchanged.followed + frame;
        for (std::size_t side = 0; side < 2; ++side) {
            ASSERT_LE(std::abs(heard[2 * at + side]),
                      std::abs(reference[2 * (unchanged.end + frame) + side]) + 1)
                << "louder than the render at fade frame " << frame;
        }
    }
    ExpectDropoutsReported(*play, {unchanged});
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
    const Samples chosen = Settled(HeardFromFirstSound(*onSecond, kRate));
    const Following onChosen = Follow(reference, chosen);
    ASSERT_TRUE(onChosen.Whole(chosen)) << Differs(onChosen) << "\nplay said: " << AllSaid(*play);

    ASSERT_EQ(server_->Control({"unload-module", "2"}), 0); // the second null sink
    ASSERT_TRUE(play->WaitForErrorLine("\"Second\" is not there: playing on the default"))
        << play->ErrorText();
    const Samples fallen = HeardFromFirstSound(*onFirst, kRate);
    ASSERT_EQ(fallen.size(), 2 * kRate);
    const Following onDefault = Follow(reference, Settled(fallen));
    EXPECT_TRUE(onDefault.Whole(Settled(fallen)))
        << "on the default: " << Differs(onDefault) << "\nplay said: " << AllSaid(*play);
    EXPECT_TRUE(play->Send("q"));
    EXPECT_EQ(play->Wait(), 0) << play->ErrorText();
    ExpectDropoutsReported(*play, {onChosen, onDefault});
}

} // namespace
} // namespace vorlane

// Takes kept in files: play writes the take it plays, render and export replay
// it sample for sample; a take file that cannot be replayed is refused before
// anything is written.

#include "tests/support/AudioReadBack.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CliRun.h"
#include "tests/support/SoundtrackFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace vorlane::cli {
namespace {

// Drives the command-line program end to end: the fixture writes a small archive into a temporary
// folder, play runs as a child process and saves a take, and later render or export runs read that
// take back. What they write is then compared with a plain render or with each other, by bytes or
// by decoded samples. The take must exist before anything replays it, and the replay must use the
// archive it was played from. The last test edits one good take into several bad ones and expects
// both commands to refuse each with exit code 2.
void WriteFile(const std::string& path, std::string_view text) {
    // The stream is a temporary, so it is flushed and closed when this statement ends, before a
    // program run opens the file.
    std::ofstream(path, std::ios::binary) << text;
}

class TakeFileTest : public ::testing::Test {
protected:
    // SP_2 draws each pass of its family from two records at random.
    void SetUp() override {
        auto drawn = test::OnceSequence("SP_2", 13);
        drawn.sounds.push_back(test::OnceSound("SP_2_b", 14));
        drawn.families[0].members.push_back("SP_2_b");
        drawn.families[0].mode = 1;
        drawn.families[0].loopCount = tools::S32(5);
        soundtrack.sequences = {drawn};
        // The two records differ in length and in sign, so a replay that drew another order would
        // differ in its samples, not just in its timing.
        soundtrack.bank.Header(13, 7, soundtrack.Constant(441, 5000));
        soundtrack.bank.Header(14, 7, soundtrack.Constant(882, -7000));
        archive = soundtrack.Write(temp);
    }

    // play on the null device, its keyboard at the end of its input.
    void Play(const std::vector<std::string>& options) {
        // Reads from /dev/null report end of input at once, so no key press can reach the player.
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        std::vector<std::string> args{VORLANE_CLI_PROGRAM, "play", archive, "SP_2"};
        args.insert(args.end(), options.begin(), options.end());
        test::ChildProcess play(args, temp.Path(), {"SDL_AUDIODRIVER=dummy"}, {.input = nothing});
        // Waiting for the exit means the take file is finished when Play returns. A failure here
        // is recorded, but the calling test goes on.
        EXPECT_EQ(play.Wait(), 0);
        ::close(nothing);
    }

    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    // Play reads this path too, so a test that changes it must do so before playing, as the export
    // test does.
    std::string archive;
};

TEST_F(TakeFileTest, PlayKeepsTheTakeThatRenderReplaysSampleForSample) {
    const auto take = temp.Path("heard.take");
    Play({"--seed", "42", "--volume", "70", "--save-take", take});
    const auto replayed = temp.Path("replayed.wav");
    ASSERT_EQ(
        test::RunCli({"render", archive, "--take", take, "--seconds", "60", "-o", replayed}).code,
        0);
    const auto straight = temp.Path("straight.wav");
    const auto rendered = test::RunCli({"render", archive, "SP_2", "--seed", "42", "--volume", "70",
                                        "--auto-advance", "-o", straight});
    ASSERT_EQ(rendered.code, 0) << rendered.err;
    EXPECT_FALSE(test::ReadFile(straight).empty());
    // The take was played without Auto advance: it is cut only by its own end.
    const auto plain = temp.Path("plain.wav");
    // The same 60 s limit as the replay, so both files end by the same rule and can be compared
    // whole, headers included.
    ASSERT_EQ(test::RunCli({"render", archive, "SP_2", "--seed", "42", "--volume", "70",
                            "--seconds", "60", "-o", plain})
                  .code,
              0);
    EXPECT_TRUE(test::ReadFile(replayed) == test::ReadFile(plain));

    // Sought to a frame, the take plays on as it did there.
    const auto later = temp.Path("later.wav");
    ASSERT_EQ(test::RunCli({"render", archive, "--take", take, "--seconds", "60", "--start",
                            "0.015", "-o", later})
                  .code,
              0);
    // The first 44 bytes are the WAV header, whose size fields depend on the length; only the
    // samples after it can match.
    const auto whole = test::ReadFile(replayed).substr(44);
    const auto from = test::ReadFile(later).substr(44);
    // 0.015 s at 44100 Hz is 661.5 frames, taken as 662; at 4 bytes a frame the comparison starts
    // at byte 2648.
    constexpr std::size_t kStartByte = 662 * 4; // 0.015 s, in 16-bit stereo frames
    ASSERT_GT(whole.size(), kStartByte);
    const auto length = std::min(from.size(), whole.size() - kStartByte);
    // Only the overlap of the two renders is compared; an empty one would match without testing
    // anything.
    ASSERT_GT(length, 0U);
    EXPECT_TRUE(whole.substr(kStartByte, length) == from.substr(0, length));
}

// The album file is the take's render up to its last sound, the digital
// silence after it dropped; the records stop at full level, so the file's last
// 20 ms fade out, as every album file's do.
TEST_F(TakeFileTest, ExportKeepsTheTakeThatRenderReplays) {
    test::SoundtrackArchive longer;
    longer.sequences = soundtrack.sequences;
    // Even the shorter record has 4410 frames, or 8820 stereo samples, well beyond the 1764
    // samples of the fade, so a stretch at full level remains to compare.
    longer.bank.Header(13, 7, longer.Constant(8820, 5000));
    longer.bank.Header(14, 7, longer.Constant(4410, -7000));
    archive = longer.Write(temp, "longer.vlb");
    const auto take = temp.Path("heard.take");
    Play({"--seed", "42", "--volume", "70", "--auto-advance", "--save-take", take});
    const auto rendered = temp.Path("rendered.wav");
    ASSERT_EQ(test::RunCli({"render", archive, "--take", take, "-o", rendered}).code, 0);
    const auto folder = temp.Path("album");
    const auto exported =
        test::RunCli({"export", archive, "--take", take, "--format", "wav", "-o", folder});
    ASSERT_EQ(exported.code, 0) << exported.err;
    const auto album = test::ReadAudioFile(folder + "/01 - SP_2.wav").samples;
    const auto render = test::ReadAudioFile(rendered).samples;
    constexpr std::size_t kFadeSamples = 2 * 882;
    // Keeps the subtraction below from wrapping; the next check keeps the comparisons inside the
    // render.
    ASSERT_GT(album.size(), 2 * kFadeSamples);
    ASSERT_GE(render.size(), album.size());
    const auto faded = album.size() - kFadeSamples;
    EXPECT_TRUE(std::equal(album.begin(), album.begin() + static_cast<std::ptrdiff_t>(faded),
                           render.begin()));
    // Within the fade only the bound is checked, that no sample is louder than the render's, so
    // the shape of the curve is left open.
    for (auto i = faded; i < album.size(); ++i) {
        ASSERT_LE(std::abs(album[i]), std::abs(render[i])) << i;
    }
    // With the check after it, this pins the cut: the render still sounds at the album's last
    // sample and is silent from the next one on.
    EXPECT_NE(render[album.size() - 1], 0);
    EXPECT_TRUE(std::all_of(render.begin() + static_cast<std::ptrdiff_t>(album.size()),
                            render.end(), [](float sample) { return sample == 0; }));
    // Seeded afresh, the export plays another variation of the track.
    const auto fresh = temp.Path("fresh");
    ASSERT_EQ(test::RunCli({"export", archive, "SP_2", "--format", "wav", "-o", fresh}).code, 0);
    EXPECT_NE(test::ReadAudioFile(fresh + "/01 - SP_2.wav").samples, album);

    // The take's own mode decides its length.
    EXPECT_EQ(test::RunCli(
                  {"export", archive, "--take", take, "--cycles", "1", "-o", temp.Path("cycles")})
                  .code,
              2);
    EXPECT_FALSE(std::filesystem::exists(temp.Path("cycles")));
}

TEST_F(TakeFileTest, ATakeThatCannotBeReplayedIsRefusedAndNothingIsWritten) {
    const auto take = temp.Path("good.take");
    Play({"--seed", "1", "--save-take", take});
    const auto good = test::ReadFile(take);
    // The "damaged" case cuts relative to this key; if it were absent, npos + 5 would wrap to 4
    // and the case would test something else.
    ASSERT_NE(good.find("Generator="), std::string::npos);
    // Returns an edited copy of the good take. Text that is not found fails the test and leaves
    // the copy unchanged, since replacing at npos would throw.
    const auto replace = [&good](std::string_view from, std::string_view to) {
        auto text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Differs only by record 15, which SP_2 does not use: the take is refused although its track
    // and records are all there.
    test::SoundtrackArchive other = soundtrack;
    other.bank.Header(15, 7, other.Constant(100, 1));
    const auto otherArchive = other.Write(temp, "other.vlb");
    struct Case {
        std::string name;
        std::string text;
        std::string archive;
        std::string says;
    };
    // "damaged" ends in "Gener", so the key itself is gone. "zeros" puts four zeros ahead of the
    // saved numbers, and "short" leaves a lone 1 on the line, pushing the rest to a new line that
    // starts with a semicolon.
    for (const auto& [name, text, from, says] : std::vector<Case>{
             {"damaged", good.substr(0, good.find("Generator=") + 5), archive, "not a take"},
             {"cut", good.substr(0, good.size() / 2), archive, "generator"},
             {"empty", "", archive, "not a take"},
             {"other", good, otherArchive, "another archive"},
             {"track", replace("Track=SP_2", "Track=SP_9"), archive, "SP_9"},
             {"level", replace("Level=", "Level=x"), archive, "damaged"},
             {"zeros", replace("Generator=", "Generator=0 0 0 0 "), archive, "generator"},
             {"short", replace("Generator=", "Generator=1 \n;"), archive, "generator"},
         }) {
        const auto file = temp.Path(name + ".take");
        WriteFile(file, text);
        const auto out = temp.Path(name + ".wav");
        const auto result =
            test::RunCli({"render", from, "--take", file, "--seconds", "1", "-o", out});
        EXPECT_EQ(result.code, 2) << name << ": " << result.err;
        EXPECT_NE(result.err.find(file), std::string::npos) << name << ": " << result.err;
        EXPECT_NE(result.err.find(says), std::string::npos) << name << ": " << result.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << name;
        const auto folder = temp.Path(name + "-album");
        const auto exported = test::RunCli(
            {"export", from, "--take", file, "--cycles", "1", "--format", "wav", "-o", folder});
        EXPECT_EQ(exported.code, 2) << name << ": " << exported.err;
        // Export must give render's message after its own prefix. The exit code alone would not
        // do: the export test shows that --cycles with a take also ends in 2.
        EXPECT_EQ(exported.err,
                  "vorlane-cli export: " + result.err.substr(result.err.find(": ") + 2))
            << name;
        EXPECT_FALSE(std::filesystem::exists(folder)) << name;
    }
    EXPECT_EQ(test::RunCli({"render", archive, "--take", temp.Path("none.take"), "-o",
                            temp.Path("none.wav")})
                  .code,
              2);
    // The take already names its track, so giving one as well is refused, even when it is the same
    // track.
    EXPECT_EQ(
        test::RunCli({"render", archive, "SP_2", "--take", take, "-o", temp.Path("x.wav")}).code,
        2);
}

} // namespace
} // namespace vorlane::cli

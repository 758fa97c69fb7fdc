#include "cli/Command.h"
#include "tests/support/CliRun.h"
#include "tests/support/SoundtrackFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vorlane::cli {
namespace {

using test::EndlessSequence;
using test::OnceSequence;
using test::OnceSound;

using test::RunCli;

// The samples of a WAV file written by the renderer (a 44-byte header).
std::string WavData(const std::string& path) {
    const auto bytes = test::ReadFile(path);
    EXPECT_GE(bytes.size(), 44U) << path;
    return bytes.size() < 44 ? "" : bytes.substr(44);
}

std::size_t Frames(const std::string& path) {
    return WavData(path).size() / 4;
}

constexpr std::size_t kShort = 4410;  // 0.1 s
constexpr std::size_t kLonger = 8820; // 0.2 s

class PlayerCommandsTest : public ::testing::Test {
protected:
    // The sequence TO_1A_Full (plays a record once), the sound HN_1, SP_4, a
    // sequence that repeats without end unless Auto advance ends it, SP_1, both a
    // sequence and a sound, and SP_2, drawing at random.
    void SetUp() override {
        const auto shortRecord = soundtrack.Constant(kShort, 5000);
        const auto longerRecord = soundtrack.Constant(kLonger, -7000);
        soundtrack.projectSounds = {OnceSound("HN_1", 2), OnceSound("SP_1", 3)};
        auto endless = EndlessSequence("SP_4", 11);
        // SP_2 draws from two members at random.
        auto drawn = OnceSequence("SP_2", 13);
        drawn.sounds.push_back(OnceSound("SP_2_b", 14));
        drawn.families[0].members.push_back("SP_2_b");
        drawn.families[0].mode = 1;
        drawn.families[0].loopCount = tools::S32(3);
        soundtrack.sequences = {OnceSequence("TO_1A_Full", 10), endless, OnceSequence("SP_1", 12),
                                drawn};
        soundtrack.bank.Header(2, 7, longerRecord);
        soundtrack.bank.Header(3, 7, shortRecord);
        for (std::uint16_t id = 10; id <= 13; ++id) {
            soundtrack.bank.Header(id, 7, shortRecord);
        }
        soundtrack.bank.Header(14, 7, longerRecord);
        archive = soundtrack.Write(temp);
    }

    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    std::string archive;
};

TEST_F(PlayerCommandsTest, CatalogueTellsWhatEachTrackIs) {
    const auto text = RunCli({"catalogue", archive});
    EXPECT_EQ(text.code, 0) << text.err;
    for (const auto* line : {"\n  TO_1A_Full sequence\n", "\n  HN_1 sound\n", "\n  SP_1 both\n",
                             "\n  TO_1 nothing\n", "banks loaded 1: music\n",
                             "  HN_1 -> music #1 TRSoundInfos\n", "location w6_z06_n091\n"}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    }
    const auto json = RunCli({"catalogue", archive, "--json"});
    EXPECT_EQ(json.code, 0);
    for (const auto* field :
         {"\"files\": []", "\"file\": \"music.snd\"", "\"file\": \"sp_4.bin\"", "\"file\": null",
          "\"kind\": \"pad\"", "\"name\": \"w6_z06_n011\"", "\"is\": \"both\""}) {
        EXPECT_NE(json.out.find(field), std::string::npos) << field;
    }
}

// What the game reads without error loads whole and exits 0: a 7-byte
// "top.snd", a project whose entry states 4 bytes less than its data, an entry
// outside the archive. A bank that contains itself fails: it is reported once,
// everything else loads, and the exit status is 1.
TEST_F(PlayerCommandsTest, CatalogueReadsOnAndReportsEachFailingFileOnce) {
    soundtrack.extra.emplace_back("top.snd", tools::BytesOf("7 bytes"));
    const auto project = tools::ProjectFile({.sounds = {OnceSound("Cut", 9)}});
    soundtrack.misrecorded.emplace_back(
        "short.snd", project,
        tools::RecordedEntry{.Size = static_cast<std::uint32_t>(project.size() - 4)});
    soundtrack.misrecorded.emplace_back("gone.snd", tools::BytesOf("x"),
                                        tools::RecordedEntry{.Offset = 0x7FFFFF00});
    const auto tolerated = RunCli({"catalogue", soundtrack.Write(temp, "read-on.vlb")});
    EXPECT_EQ(tolerated.code, 0) << tolerated.err;
    EXPECT_EQ(tolerated.err, "");
    for (const auto* line :
         {"projects 4\n", "  top.snd (project 0): 0 sounds\n",
          "  short.snd (project 7): 1 sounds\n", "  gone.snd (project 0): 0 sounds\n",
          "banks loaded 1: music\n", "  SP_4 sequence\n"}) {
        EXPECT_NE(tolerated.out.find(line), std::string::npos) << line << tolerated.out;
    }

    tools::BankWriter loop;
    loop.Header(9, 7, loop.Seq({0}));
    soundtrack.extra.emplace_back("data/loop.sb0", loop.Build());
    soundtrack.packBanks = {"loop", "music", "loop"};
    const auto failed = RunCli({"catalogue", soundtrack.Write(temp, "loop.vlb"), "--json"});
    EXPECT_EQ(failed.code, 1);
    const std::string warning =
        "vorlane-cli catalogue: warning: Damaged file \"/sound/data/loop.sb0\"";
    EXPECT_EQ(failed.err.find(warning), 0U) << failed.err;
    EXPECT_EQ(failed.err.find(warning, 1), std::string::npos) << failed.err; // once
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_NE(failed.out.find("\"files\": [\n      \"Damaged file \\\"/sound/data/loop.sb0"),
              std::string::npos)
        << failed.out;
    EXPECT_NE(failed.out.find("\"name\": \"music\""), std::string::npos);
    EXPECT_EQ(RunCli({"catalogue", temp.Path("missing.vlb")}).code, 1);
}

TEST_F(PlayerCommandsTest, AutoAdvanceRendersEveryTrackToItsEnd) {
    const auto whole = temp.Path("all.wav");
    const auto trace = temp.Path("trace.jsonl");
    const auto result = RunCli({"render", archive, "to_1a_full", "HN_1", "SP_4", "--auto-advance",
                                "-o", whole, "--trace", trace});
    ASSERT_EQ(result.code, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    int ended = 0;
    while (std::getline(lines, line)) {
        EXPECT_NE(line.find("\tended"), std::string::npos) << line;
        ++ended;
    }
    EXPECT_EQ(ended, 3);
    // Each track ends within a block of its sound's end, and the next follows.
    const auto frames = Frames(whole);
    EXPECT_GE(frames, 2 * kShort + kLonger);
    EXPECT_LE(frames, 2 * kShort + kLonger + 3 * 2048);

    const auto events = test::ReadFile(trace);
    EXPECT_NE(events.find(R"({"kind": "track-start","frame": 0,"track": "TO_1A_Full"})"),
              std::string::npos)
        << events;
    EXPECT_NE(events.find(R"("kind": "sequence-end","frame": )"), std::string::npos);
    EXPECT_NE(events.find(R"("track": "SP_4")"), std::string::npos);

    // Split into a folder, the same render gives the same samples, file by file.
    const auto folder = temp.Path("tracks");
    ASSERT_EQ(
        RunCli({"render", archive, "TO_1A_Full", "HN_1", "SP_4", "--auto-advance", "-o", folder})
            .code,
        0);
    EXPECT_TRUE(WavData(folder + "/TO_1A_Full.wav") + WavData(folder + "/HN_1.wav") +
                    WavData(folder + "/SP_4.wav") ==
                WavData(whole));
}

// "-o -": the same samples as a file, after a header with streaming sizes;
// the table goes to stderr.
TEST_F(PlayerCommandsTest, RenderStreamsOneTrackToStandardOutput) {
    const auto file = temp.Path("one.wav");
    ASSERT_EQ(RunCli({"render", archive, "HN_1", "--seconds", "1", "-o", file}).code, 0);
    const auto streamed = RunCli({"render", archive, "HN_1", "--seconds", "1", "-o", "-"});
    ASSERT_EQ(streamed.code, 0) << streamed.err;
    ASSERT_GT(streamed.out.size(), 44U);
    EXPECT_EQ(streamed.out.substr(0, 4), "RIFF");
    EXPECT_EQ(streamed.out.substr(4, 4), std::string(4, '\xFF'));
    EXPECT_EQ(streamed.out.substr(40, 4), std::string(4, '\xFF'));
    EXPECT_EQ(streamed.out.substr(44), WavData(file));
    EXPECT_EQ(streamed.err.find("HN_1\t-\t0.000\t"), 0U) << streamed.err;
    EXPECT_EQ(RunCli({"render", archive, "HN_1", "SP_4", "--seconds", "1", "-o", "-"}).code, 2);
}

TEST_F(PlayerCommandsTest, SameArgumentsAndSeedGiveTheSameBytes) {
    const auto render = [&](const std::string& name, const std::string& seed) {
        const auto path = temp.Path(name);
        const auto result = RunCli(
            {"render", archive, "--auto-advance", "--seed", seed, "--volume", "40", "-o", path});
        EXPECT_EQ(result.code, 0) << result.err << result.out;
        return test::ReadFile(path);
    };
    const auto first = render("a.wav", "9");
    EXPECT_GT(first.size(), 44U);
    EXPECT_TRUE(render("b.wav", "9") == first);
    // SP_2 draws its members at random: some other seed draws otherwise.
    bool differs = false;
    for (const auto* seed : {"10", "11", "12", "13"}) {
        differs = differs || render("c.wav", seed) != first;
    }
    EXPECT_TRUE(differs);
}

TEST_F(PlayerCommandsTest, WithoutAutoAdvanceEachTrackIsCappedOrEndsOnItsOwn) {
    const auto folder = temp.Path("capped");
    const auto result =
        RunCli({"render", archive, "SP_4", "TO_1A_Full", "--seconds", "0.5", "-o", folder});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Frames(folder + "/SP_4.wav"), 22050U); // endless: cut to the frame
    EXPECT_LT(Frames(folder + "/TO_1A_Full.wav"), 22050U);
    EXPECT_NE(result.out.find("SP_4\t" + folder + "/SP_4.wav\t0.000\t0.500\tcut"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\tended\n"), std::string::npos);
}

// The names the window's list shows find tracks too: the list's own, in any
// letter case, and the default ones; a name two tracks show finds neither.
TEST_F(PlayerCommandsTest, TracksAreFoundByTheNamesTheListShows) {
    temp.Write("list.ini", "[Tracks]\nTO_1A_Full=Opening\nSP_1=Twice\nHN_1=Twice\n");
    const auto render = [this](const std::string& track) {
        return RunCli({"render", archive, track, "--seconds", "0.1", "-o", temp.Path("named"),
                       "--track-list", temp.Path("list.ini")});
    };
    const auto opening = render("opening");
    ASSERT_EQ(opening.code, 0) << opening.err;
    EXPECT_TRUE(opening.out.starts_with("TO_1A_Full\t")) << opening.out;
    const auto twice = render("Twice");
    EXPECT_EQ(twice.code, 1);
    EXPECT_NE(twice.err.find("(SP_1, HN_1)"), std::string::npos) << twice.err;
    const auto menu = render("main THEME"); // MU_Menu_LP, which this archive lacks
    EXPECT_EQ(menu.code, 1);
    EXPECT_NE(menu.err.find("MU_Menu_LP"), std::string::npos) << menu.err;
}

TEST_F(PlayerCommandsTest, RenderAndPlayRefuseBadArguments) {
    const auto out = temp.Path("x.wav");
    const struct {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"render", archive, "SP_4", "-o", out}, 2}, // endless without cap
        {{"render", archive, "--auto-advance"}, 2},  // no -o
        {{"render", archive, "SP_4", "HN_1", "--seconds", "1", "-o", out}, 2}, // one file
        {{"render", archive, "--auto-advance", "-o", out, "--volume", "0"}, 2},
        {{"render", archive, "--auto-advance", "-o", out, "--seconds", "-1"}, 2},
        {{"render", archive, "NOPE", "--auto-advance", "-o", out}, 1},
        {{"render", archive, "SP_2A_Full", "--auto-advance", "-o", out}, 1}, // no bank for it
        {{"render", temp.Path("missing.vlb"), "--auto-advance", "-o", out}, 1},
        {{"play", archive, "--bogus"}, 2},
        {{"play"}, 2},
    };
    for (const auto& c : cases) {
        const auto result = RunCli(c.args);
        EXPECT_EQ(result.code, c.code) << result.err;
    }
}

} // namespace
} // namespace vorlane::cli

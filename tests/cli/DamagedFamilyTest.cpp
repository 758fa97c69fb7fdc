// A sequence whose last family record has another class name keeps it as an
// empty family where it is stored, and plays, with and without Auto advance,
// exactly as the same sequence without that record.
#include "tests/support/CliRun.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/FixtureArchives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane::cli {
namespace {

using test::RunCli;

std::string WithoutFolder(std::string text, const std::string& folder) {
    for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
        text.erase(at, folder.size());
    }
    return text;
}

TEST(DamagedFamilyTest, IsListedAsAnEmptyFamilyWhereItIsStored) {
    const test::TempFolder temp;
    const auto result =
        RunCli({"catalogue", temp.Write("sound.vlb", tools::DamagedFamilyArchive()), "--json"});
    ASSERT_EQ(result.code, 0) << result.err;
    std::string packed = result.out;
    std::erase_if(packed, [](char c) { return c == ' ' || c == '\n'; });
    EXPECT_NE(packed.find(R"({"name":"Shuffle","kind":"shuffle","mode":2,"members":["s4","s5"]},)"
                          R"({"name":"","kind":"plain","mode":-1,"members":[]}])"),
              std::string::npos)
        << result.out;
}

// Every command that plays it gives the frames, lengths and ends of the sequence
// without the record; the timeline only has the one lane more.
TEST(DamagedFamilyTest, PlaysAsTheSequenceWithoutItWithAndWithoutAutoAdvance) {
    const test::TempFolder damaged;
    const test::TempFolder undamaged;
    damaged.Write("sound.vlb", tools::DamagedFamilyArchive());
    undamaged.Write("sound.vlb", tools::UndamagedFamilyArchive());
    struct Case {
        std::vector<std::string> args; // ARCHIVE and the outputs below the folder
        std::string output;            // a file the command writes, compared byte for byte
        std::string ending;            // of stdout
    };
    const std::vector<Case> cases{
        {{"render", "sound.vlb", "-o", "auto.wav", "--auto-advance"}, "auto.wav", "\tended\n"},
        {{"render", "sound.vlb", "-o", "cut.wav", "--seconds", "2"}, "cut.wav", "\tcut\n"},
        {{"timeline", "sound.vlb", "TO_1", "-o", "auto.svg", "--auto-advance"}, "", "\tended\n"},
        {{"timeline", "sound.vlb", "TO_1", "-o", "cut.svg", "--seconds", "2"}, "", "\tcut\n"},
        {{"export", "sound.vlb", "-o", "album", "--format", "wav", "--track-list", "list.ini"},
         "album/01 - TO_1.wav",
         "01 - TO_1.wav\n"},
        {{"export", "sound.vlb", "-o", "cycles", "--format", "wav", "--cycles", "1", "--fade", "0",
          "--track-list", "list.ini"},
         "cycles/01 - TO_1.wav",
         "01 - TO_1.wav\n"},
    };
    for (const auto* folder : {&damaged, &undamaged}) {
        folder->Write("list.ini", "");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[4]);
        std::vector<std::string> outs;
        for (const auto* folder : {&damaged, &undamaged}) {
            auto args = c.args;
            for (auto& arg : args) {
                if (arg.find('.') != std::string::npos || arg == "album" || arg == "cycles") {
                    arg = folder->Path(arg);
                }
            }
            const auto result = RunCli(args);
            ASSERT_EQ(result.code, 0) << result.err;
            EXPECT_TRUE(result.out.ends_with(c.ending)) << result.out;
            outs.push_back(WithoutFolder(result.out, folder->Path()));
        }
        EXPECT_EQ(outs[0], outs[1]);
        if (!c.output.empty()) {
            const auto frames = test::ReadFile(damaged.Path(c.output));
            EXPECT_GT(frames.size(), 44U);
            EXPECT_TRUE(frames == test::ReadFile(undamaged.Path(c.output)));
        }
    }
}

} // namespace
} // namespace vorlane::cli

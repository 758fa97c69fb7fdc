/*
 * Runs the archive commands (tree, find, cat, check and catalogue) through RunCli and compares
 * their exit codes, standard output and error text. SetUp writes a small archive with two files;
 * tests of damaged, deeply nested or oddly named archives write their own into the same temporary
 * folder. Failures are expected to give a nonzero code and a short message, while a lookup that
 * finds nothing is still a success for find.
 */
#include "cli/Command.h"
#include "tests/support/CliRun.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/CraftedArchives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vorlane::cli {
namespace {

using test::RunCli;

class ArchiveCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools::ArchiveWriter writer;
        // Contents lie in the order they are added, which fixes the offsets expected below: "pack"
        // takes 4 bytes at 95, so "proj" starts at 99.
        writer.AddFile("data/gamesnd_vorlane.sp0", "pack").AddFile("project.snd", "proj");
        archive = temp.Write("sound.vlb", writer.Build());
    }

    test::TempFolder temp;
    std::string archive;
};

TEST_F(ArchiveCommandsTest, TreeAsTextAndJson) {
    const auto text = RunCli({"tree", archive});
    EXPECT_EQ(text.code, 0);
    EXPECT_EQ(text.out, "/sound/\n"
                        "  data/\n"
                        "    gamesnd_vorlane.sp0 (offset 95, size 4)\n"
                        "  project.snd (offset 99, size 4)\n");
    const auto json = RunCli({"tree", "--json", archive});
    EXPECT_EQ(json.code, 0);
    EXPECT_NE(json.out.find("\"error\": null"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"name\": \"gamesnd_vorlane.sp0\""), std::string::npos);
    EXPECT_NE(json.out.find("\"offset\": 99"), std::string::npos);
}

TEST_F(ArchiveCommandsTest, FindAndCat) {
    // The lookup ignores case. A result line repeats the path as it was asked for, then gives the
    // stored name, offset and size, separated by tabs.
    const auto found = RunCli({"find", archive, "/sound/data/GAMESND_VORLANE.SP0", "/sound/x"});
    EXPECT_EQ(found.code, 0);
    EXPECT_EQ(found.out, "/sound/data/GAMESND_VORLANE.SP0\tgamesnd_vorlane.sp0\t95\t4\n"
                         "/sound/x\tnone\n");
    EXPECT_EQ(RunCli({"cat", archive, "/sound/project.snd"}).out, "proj");
    const auto missing = RunCli({"cat", archive, "/sound/none.snd"});
    // Unlike find, cat fails on a missing entry, and it writes nothing to standard output that
    // could pass for the file's contents.
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
}

TEST_F(ArchiveCommandsTest, DamagedTreeIsShownAsFarAsItGoes) {
    tools::ByteWriter w;
    tools::ArchiveWriter::WriteHeader(w);
    // The count of 2 promises two file records. The first is whole, with its size (1) before its
    // offset (0).
    w.SizedString("").U8(0).U32(2).SizedString("a.snd").U32(1).U32(0);
    w.SizedString("b.snd").U16(0); // cut inside the second file record
    const auto result = RunCli({"tree", temp.Write("cut.vlb", w.Data())});
    EXPECT_EQ(result.code, 1);
    // The entry read before the cut is still printed, although the command fails.
    EXPECT_EQ(result.out, "/sound/\n  a.snd (offset 0, size 1)\n");
    EXPECT_NE(result.err.find("offset 54"), std::string::npos) << result.err;
}

TEST_F(ArchiveCommandsTest, Check) {
    const auto good = RunCli({"check", archive});
    EXPECT_EQ(good.code, 0);
    EXPECT_EQ(good.out, "0 accepted\n");
    const auto missing = RunCli({"check", temp.Path("none.vlb")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "-1 file not found\n");
}

TEST_F(ArchiveCommandsTest, BadArgumentsAndFilesGiveOneLineErrors) {
    // Four cases lack an argument; the others name a missing file, a folder and a file that is not
    // an archive.
    const std::vector<std::vector<std::string>> failing = {
        {"tree"},
        {"find", archive},
        {"cat", archive},
        {"check"},
        {"tree", temp.Path("none.vlb")},
        {"find", temp.Path(), "/x"},
        {"cat", temp.Write("bad.vlb", "not an archive"), "/x"},
    };
    for (const auto& args : failing) {
        const auto result = RunCli(args);
        EXPECT_NE(result.code, 0) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        // The first 12 characters are the program's name and the space after it.
        EXPECT_EQ(result.err.substr(0, 12), "vorlane-cli ") << result.err;
    }
    EXPECT_EQ(RunCli({"tree", "--help"}).code, 0);
}

// Folders nested deeper than the reader takes: every command that walks or
// prints the tree stops at the cap with one warning line, and nothing recurses
// 100,000 deep.
TEST_F(ArchiveCommandsTest, DeeplyNestedFoldersAreRefusedCleanly) {
    const auto nested = temp.Write("nested.vlb", tools::NestedFoldersArchive(100'000));
    for (const auto& command : {std::vector<std::string>{"tree", nested},
                                {"tree", "--json", nested},
                                {"find", nested, "/sound/d/d/x"},
                                {"catalogue", nested}}) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        const auto result = RunCli(command);
        // find still succeeds, since it only reports what it could look up; the commands that
        // print the tree return 1.
        EXPECT_EQ(result.code, command[0] == "find" ? 0 : 1);
        EXPECT_NE(result.err.find("folders nested more than 64 deep"), std::string::npos)
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // Indented output for 100,000 levels would be far larger than this.
        EXPECT_LT(result.out.size(), 100'000U);
    }
    // The root, /sound and 63 folders below it: 64 levels.
    const auto text = RunCli({"tree", nested}).out;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 64);
}

// Names are bytes from the file: control bytes must not reach the terminal, and
// an error that quotes a name stays on one line.
TEST_F(ArchiveCommandsTest, ControlBytesOfNamesAreEscapedInTextAndMessages) {
    // The literal is split after \x9b because a hex escape takes in all hex digits that follow,
    // and the 2 would become part of it. The bytes include the start of a terminal title sequence,
    // a line feed and a lone 0x9b, which some terminals read as a control code.
    const std::string evil = "a\x1b]0;owned\x07\nb\x9b"
                             "2m\xc3\xa9.snd";
    // Control bytes and the lone 0x9b become \x escapes, while \xc3\xa9 stays as it is because it
    // is a valid UTF-8 letter.
    const std::string shown = "a\\x1b]0;owned\\x07\\x0ab\\x9b2m\xc3\xa9.snd";
    tools::ArchiveWriter writer;
    writer.AddFile(evil, "x");
    const auto named = temp.Write("named.vlb", writer.Build());
    EXPECT_EQ(RunCli({"tree", named}).out, "/sound/\n  " + shown + " (offset 62, size 1)\n");
    // Both the path from the command line and the name from the archive are escaped; the tabs
    // between the columns stay real tabs.
    EXPECT_EQ(RunCli({"find", named, "/sound/" + evil}).out,
              "/sound/" + shown + "\t" + shown + "\t62\t1\n");

    // An error that quotes the name: the archive missing.
    const auto result = RunCli({"tree", temp.Path(evil)});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find(shown), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

} // namespace
} // namespace vorlane::cli

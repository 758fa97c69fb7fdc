/*
 * Checks the "objects" command from end to end: a small archive is written to disk, the command is
 * run on one path inside it, and the exit status, the JSON on stdout and the messages on stderr
 * are compared. The fixture rebuilds the archive before each test with one sound sequence, one
 * plain text file and one truncated project, so a test differs from the next mainly in the path it
 * asks for. Together the tests fix three exit codes: 0 for a full read, 1 for a file that is
 * absent or can't be fully read, and 2 for incomplete arguments.
 */
#include "cli/Command.h"
#include "tests/support/CliRun.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/ObjectStreamWriter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vorlane {
namespace {

using tools::F32;
using tools::S32;

class ObjectsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto sequence = tools::SequenceFile({
            .name = "TRACK",
            .volume = F32(-11),
            .loopCount = S32(1),
            .sounds = {{.name = "A \"quoted\" \xE9",
                        .soundId = 3,
                        .projectId = 9,
                        .values = {.volume = tools::Range(-2, 2), .loopCount = S32(-1)},
                        .settings = {{.world = 6,
                                      .zone = 6,
                                      .node = 11,
                                      .values = {.fadeIn = F32(0.5F)}}}}},
            .families = {{.name = "F",
                          .members = {"A \"quoted\" \xE9", "gone", "x", "y"},
                          .mode = 0,
                          .startDelay = F32(1)}},
        });
        auto damaged = tools::ProjectFile({.sounds = {{.name = "first"}, {.name = "second"}}});
        // The lost 10 bytes come off the end, where the second sound lies, so the first can still
        // be read whole.
        damaged.resize(damaged.size() - 10);
        tools::ArchiveWriter writer;
        writer.AddFile("sequence/track.seq", sequence);
        writer.AddFile("text.txt", tools::BytesOf("hello, not an object stream"));
        writer.AddFile("damaged.snd", damaged); // last: cut by the archive's end
        writer.WriteTo(archive_);
    }
    // The path is the one inside the archive, with "/sound/" in front of the name given to
    // AddFile.
    test::CliResult Run(const std::string& path) const {
        return test::RunCli({"objects", archive_, path});
    }

    // A folder of its own: ctest runs the tests of this fixture in parallel processes.
    test::TempFolder folder_;
    // Must stay below folder_: members are initialised in declaration order, and this path is
    // built from the folder.
    std::string archive_ = folder_.Path("objects-command-test.vlb");
};

TEST_F(ObjectsCommandTest, PrintsASequenceWithValuesSettingsAndFamilies) {
    const auto result = Run("/sound/sequence/TRACK.seq") /* any case */;
    EXPECT_EQ(result.code, 0) << result.err;
    // A range is written over three lines.
    constexpr const char* kRange = "\"class\": \"snd::InitValueRange < ubiF32 >\",\n"
                                   "        \"min\": -2,\n"
                                   "        \"max\": 2";
    // Each text is searched for in the whole output, so order isn't checked. The multi-line ones
    // also depend on the indentation. In "found", the bracket closing right after one name shows
    // that "gone", "x" and "y" were left out.
    for (const std::string_view expected : {
             R"("class": "snd::Sequence")",
             R"("name": "TRACK")",
             R"("projectId": 9)",
             R"("name": "A \"quoted\" \u00e9")",
             kRange,
             R"("valueB": null)",
             R"("node": 11)",
             R"("value": 0.5)",
             R"("kind": "long")",
             R"("nearEndCount": 3)",
             R"("members": [)",
             R"("gone")",
             "\"found\": [\n        \"A \\\"quoted\\\" \\u00e9\"\n      ]",
             R"("pad": 0)",
             R"("long": 1)",
             R"("error": null)",
         }) {
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
    }
}

TEST_F(ObjectsCommandTest, DamagedFileKeepsWhatWasReadAndFails) {
    const auto result = Run("/sound/damaged.snd");
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find(R"("name": "first")"), std::string::npos) << result.out;
    // The incomplete sound must not appear even in part, while the one before it does.
    EXPECT_EQ(result.out.find(R"("name": "second")"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(R"("offset": )"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("objects-command-test.vlb: offset "), std::string::npos)
        << result.err;
}

TEST_F(ObjectsCommandTest, ErrorsGoToStderrWithoutOutput) {
    for (const std::string path : {"/sound/missing.snd", "/sound/text.txt"}) {
        const auto result = Run(path);
        EXPECT_EQ(result.code, 1) << path;
        EXPECT_EQ(result.out, "") << path;
        EXPECT_NE(result.err.find("vorlane-cli objects: "), std::string::npos) << result.err;
    }
    std::ostringstream out;
    std::ostringstream err;
    // Without a path inside the archive the command can't start, which gives 2 rather than the 1
    // of a failed read.
    const std::vector<std::string> args{"objects", archive_};
    EXPECT_EQ(cli::Run(args, out, err), 2);
}

} // namespace
} // namespace vorlane

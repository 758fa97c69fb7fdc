// A sequence whose family record has another class name plays without it, with
// and without Auto advance, in every command that plays it.
#include "tests/support/CliRun.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/FixtureArchives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vorlane::cli {
namespace {

using test::RunCli;

// Cases with --auto-advance reach the sequence's own end and report "ended", those with --seconds
// 2 are stopped and report "cut". The export cases must still name the file of track TO_1 last,
// with and without a fixed number of cycles, which shows that the damaged family does not cost the
// track.
TEST(DamagedFamilyTest, RendersDrawsAndExportsWithAndWithoutAutoAdvance) {
    const test::TempFolder temp;
    const auto archive = temp.Write("sound.vlb", tools::DamagedFamilyArchive());
    // Given to the export cases so that they do not depend on a config.ini in the working
    // directory.
    const auto list = temp.Write("list.ini", "");
    struct Case {
        std::vector<std::string> args;
        std::string ending; // of stdout
    };
    const std::vector<Case> cases{
        {{"render", archive, "-o", temp.Path("auto.wav"), "--auto-advance"}, "\tended\n"},
        {{"render", archive, "-o", temp.Path("cut.wav"), "--seconds", "2"}, "\tcut\n"},
        {{"timeline", archive, "TO_1", "-o", temp.Path("auto.svg"), "--auto-advance"}, "\tended\n"},
        {{"timeline", archive, "TO_1", "-o", temp.Path("cut.svg"), "--seconds", "2"}, "\tcut\n"},
        {{"export", archive, "-o", temp.Path("album"), "--format", "wav", "--track-list", list},
         "01 - TO_1.wav\n"},
        {{"export", archive, "-o", temp.Path("cycles"), "--format", "wav", "--cycles", "1",
          "--fade", "0", "--track-list", list},
         "01 - TO_1.wav\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[4]);
        const auto result = RunCli(c.args);
        EXPECT_EQ(result.code, 0) << result.err;
        // Only the end of the output is compared, because that is where the outcome stands.
        EXPECT_TRUE(result.out.ends_with(c.ending)) << result.out;
    }
}

} // namespace
} // namespace vorlane::cli

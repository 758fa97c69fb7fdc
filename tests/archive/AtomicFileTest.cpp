#include "archive/AtomicFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vorlane {
namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    test::TempFolder temp;
};

// A writer killed halfway leaves the old file whole; its temporary stays while
// the writer lives and goes with the next clean-up after it died.
TEST_F(AtomicFileTest, AKilledWriterLeavesTheOldFileAndAStaleTemporary) {
    const auto path = temp.Write("config.ini", "old\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto file = AtomicFile::Locked(path);
        file.Write("new, but not all of it");
        if (::write(ready[1], "w", 1) == 1) {
            ::pause(); // killed here, mid-write
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    RemoveStaleTemporariesOf(path);
    EXPECT_EQ(test::FilesIn(temp.Path()).size(), 2U) << "a live writer's temporary was removed";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(test::ReadFile(path), "old\n");
    EXPECT_EQ(test::FilesIn(temp.Path()).size(), 2U);
    RemoveStaleTemporariesOf(path);
    EXPECT_EQ(test::FilesIn(temp.Path()), (std::vector<std::string>{"config.ini"}));
}

// Moving files (a growing vector of them) keeps each temporary with one owner:
// committed ones have their names, the others are gone with their owners.
TEST_F(AtomicFileTest, EachTemporaryIsRenamedOrRemovedOnce) {
    temp.Write("1.flac", "old");
    {
        std::vector<AtomicFile> files;
        for (const char* name : {"1.flac", "2.flac", "3.flac"}) {
            files.emplace_back(temp.Path(name), ".part");
            std::ofstream(files.back().Path()) << name << " new";
        }
        EXPECT_EQ(
            test::FilesIn(temp.Path()),
            (std::vector<std::string>{".1.flac.part", ".2.flac.part", ".3.flac.part", "1.flac"}));
        files[0].Commit();
        files[2].Commit();
    }
    EXPECT_EQ(test::FilesIn(temp.Path()), (std::vector<std::string>{"1.flac", "3.flac"}));
    EXPECT_EQ(test::ReadFile(temp.Path("1.flac")), "1.flac new");
}

// What a clean-up takes: names the caller's rule accepts, of regular files
// nobody holds; never links, whatever they point to.
TEST_F(AtomicFileTest, CleanUpTakesOnlyUnheldFilesOfTheGivenNames) {
    for (const char* name : {".a.part", ".held.part", "a.part", ".b.tmp"}) {
        temp.Write(name, "x");
    }
    std::filesystem::create_symlink(temp.Path("a.part"), temp.Path(".link.part"));
    const int held = ::open(temp.Path(".held.part").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    RemoveStaleTemporaries(temp.Path(), [](std::string_view name) {
        return name.starts_with('.') && name.ends_with(".part");
    });
    ::close(held);
    EXPECT_EQ(test::FilesIn(temp.Path()),
              (std::vector<std::string>{".b.tmp", ".held.part", ".link.part", "a.part"}));
}

} // namespace
} // namespace vorlane

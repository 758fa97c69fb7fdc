/*
 * Checks that IniFile changes single keys of a settings file and leaves the rest of its text
 * alone. A typical test loads a file through the constructor, edits it in memory, saves it with
 * UpdateFile and compares the bytes on disk. Section and key names match in any letter case.
 * Saving goes through a temporary file beside the target, so the tests also list the folder for
 * leftovers, kill a process in the middle of saving and try targets that cannot be replaced. A
 * failed save shows up as an exception from UpdateFile.
 */
#include "archive/IniFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlane {
namespace {

class IniFileTest : public ::testing::Test {
protected:
    test::TempFolder temp;
};

// The edits match [CONFIG] and Source in any case but keep their spelling. A new key goes after
// the last entry of its section, before the blank line: added=v follows x=y. The unfinished last
// line z=1 gets its newline, and the new section is set off by a blank line.
TEST_F(IniFileTest, EditsLeaveEveryOtherLineByteForByte) {
    const auto path = temp.Write("config.ini", "; kept comment\n"
                                               "[Other]\n"
                                               " A = 1 \n"
                                               "\n"
                                               "[CONFIG]\n"
                                               "Source=/old/\n"
                                               "x=y\n"
                                               "\n"
                                               "[Tail]\n"
                                               "z=1");
    IniFile ini(path);
    ini.WriteString("config", "source", "/new/");
    ini.WriteString("config", "added", "v");
    ini.WriteString("Tracks", "SP_2", "  Spiral = ;x ");
    ini.UpdateFile();
    EXPECT_EQ(test::ReadFile(path), "; kept comment\n"
                                    "[Other]\n"
                                    " A = 1 \n"
                                    "\n"
                                    "[CONFIG]\n"
                                    "Source=/new/\n"
                                    "x=y\n"
                                    "added=v\n"
                                    "\n"
                                    "[Tail]\n"
                                    "z=1\n"
                                    "\n"
                                    "[Tracks]\n"
                                    "SP_2=  Spiral = ;x \n");

    const IniFile again(path);
    EXPECT_EQ(again.Read("CONFIG", "SOURCE"), "/new/");
    EXPECT_EQ(again.Read("tracks", "sp_2"), "  Spiral = ;x "); // values as they are
    // Spaces around a key are dropped, but the value starts right after the "=", so " A = 1 "
    // reads as " 1 ".
    EXPECT_EQ(again.Read("other", "a"), " 1 ");
    EXPECT_EQ(again.Read("config", "z"), std::nullopt);
    EXPECT_EQ(again.ReadString("config", "missing", "default"), "default");
    EXPECT_EQ(again.Read("nowhere", "x"), std::nullopt);
}

// Both Tracks sections read as one, in file order, and the first of equal keys wins: B is 2, not
// dup. C is listed with its empty value. Deleting b has to take B=2 and b=dup together, or the
// second would surface as the new value.
TEST_F(IniFileTest, SectionsAreListedDeletedAndErased) {
    const auto path = temp.Write("config.ini", "[Tracks]\nB=2\n;c=3\nA=1\nb=dup\n"
                                               "[ItemIndex]\nTO_1=0\n[tracks]\nC=\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadSection("TRACKS"), (IniFile::KeyValues{{"B", "2"}, {"A", "1"}, {"C", ""}}));
    ini.DeleteKey("Tracks", "b");
    ini.DeleteKey("Tracks", "never there");
    EXPECT_EQ(ini.Read("Tracks", "B"), std::nullopt);
    ini.EraseSection("itemindex");
    EXPECT_FALSE(ini.SectionExists("ItemIndex"));
    EXPECT_TRUE(ini.SectionExists("tracks"));
    ini.UpdateFile();
    EXPECT_EQ(test::ReadFile(path), "[Tracks]\n;c=3\nA=1\n[tracks]\nC=\n");
}

// In a value each line break character turns into a space, so the "\r\n" before [config] gives
// two. Names are refused with an exception instead: an "=" or "]" inside, or a leading ";" or
// space, would be read back as something else.
TEST_F(IniFileTest, NothingCanAddLinesToTheFile) {
    const auto path = temp.Path("config.ini");
    IniFile ini(path);
    ini.WriteString("Tracks", "X", "a\nb\r\n[config]\nsource=/evil/");
    EXPECT_THROW(ini.WriteString("Tracks", "K=V", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Tra]cks", "K", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Tracks", ";K", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Tracks", " K", "x"), std::invalid_argument);
    ini.UpdateFile();
    EXPECT_EQ(test::ReadFile(path), "[Tracks]\nX=a b  [config] source=/evil/\n");
}

TEST_F(IniFileTest, NewLinesFollowTheFilesLineEndings) {
    const auto path = temp.Write("config.ini", "[a]\r\nk=v\r\n");
    IniFile ini(path);
    ini.WriteString("a", "k2", "w");
    ini.WriteString("a", "k", "x");
    ini.UpdateFile();
    EXPECT_EQ(test::ReadFile(path), "[a]\r\nk=x\r\nk2=w\r\n");
}

// A missing file is no read error, just an empty set of settings. Deleting a key that is not there
// changes nothing, so the first UpdateFile writes nothing; the second has a real change and
// creates the file.
TEST_F(IniFileTest, MissingFileIsCreatedOnlyWhenSomethingChanged) {
    const auto path = temp.Path("config.ini");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadError(), "");
    ini.DeleteKey("config", "source");
    ini.UpdateFile();
    EXPECT_FALSE(std::filesystem::exists(path));
    ini.WriteString("config", "source", "/games/");
    ini.UpdateFile();
    EXPECT_EQ(test::ReadFile(path), "[config]\nsource=/games/\n");
    EXPECT_EQ(test::FilesIn(temp.Path()), (std::vector<std::string>{"config.ini"}));
}

// The read error is kept, not thrown, and editing in memory still works; the save is what refuses.
// Otherwise contents that could not be read would be lost.
TEST_F(IniFileTest, UnreadableFileIsNeverOverwritten) {
    std::filesystem::create_directory(temp.Path("config.ini")); // exists, cannot be read
    IniFile ini(temp.Path("config.ini"));
    EXPECT_NE(ini.ReadError(), "");
    ini.WriteString("config", "source", "/x/");
    EXPECT_THROW(ini.UpdateFile(), std::system_error);
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path("config.ini")));
}

TEST_F(IniFileTest, FailedWriteLeavesNoTrace) {
    IniFile ini(temp.Path("missing-folder/config.ini"));
    ini.WriteString("config", "source", "/x/");
    EXPECT_THROW(ini.UpdateFile(), std::system_error);
    EXPECT_TRUE(test::FilesIn(temp.Path()).empty());
}

// Renaming a new file onto config.ini would replace the link itself, so the save must work on the
// file it points to. The new file also needs the old one's mode.
TEST_F(IniFileTest, ReplacingKeepsPermissionsAndFollowsLinks) {
    const auto real = temp.Write("real.ini", "[config]\nsource=/a/\n");
    ::chmod(real.c_str(), 0600);
    std::filesystem::create_symlink(real, temp.Path("config.ini"));
    IniFile ini(temp.Path("config.ini"));
    ini.WriteString("config", "source", "/b/");
    ini.UpdateFile();
    EXPECT_TRUE(std::filesystem::is_symlink(temp.Path("config.ini")));
    EXPECT_EQ(test::ReadFile(real), "[config]\nsource=/b/\n");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777U, 0600U);
    EXPECT_EQ(test::FilesIn(temp.Path()), (std::vector<std::string>{"config.ini", "real.ini"}));
}

// Renaming needs write permission on the folder only, so a read-only file would be replaced
// without complaint unless its own mode is looked at first.
TEST_F(IniFileTest, ReadOnlyFileIsKept) {
    const auto path = temp.Write("config.ini", "[config]\nsource=/a/\n");
    ::chmod(path.c_str(), 0444); // no write bit: refused even for root
    IniFile ini(path);
    ini.WriteString("config", "source", "/b/");
    try {
        ini.UpdateFile();
        FAIL() << "a read-only file was replaced";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    EXPECT_EQ(test::ReadFile(path), "[config]\nsource=/a/\n");
    EXPECT_EQ(test::FilesIn(temp.Path()), (std::vector<std::string>{"config.ini"}));
}

// What a save killed at any moment leaves: the old or the new file, whole, and
// a temporary file that the next save removes.
TEST_F(IniFileTest, KilledSavesLeaveAWholeFileAndNoTemporaries) {
    const auto path = temp.Path("config.ini");
    // The values differ in letter and length, so a mixture cannot pass as either. Whole files have
    // 200007 and 300007 bytes: the value plus 4 for "[a]\n", 2 for "k=" and 1 for the last
    // newline.
    const std::string oldValue(200000, 'o');
    const std::string newValue(300000, 'n');
    const auto whole = [](const std::string& value) { return "[a]\nk=" + value + "\n"; };
    {
        IniFile ini(path);
        ini.WriteString("a", "k", oldValue);
        ini.UpdateFile();
    }
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end of its own: the child saves the two values in turn until the
            // parent kills it.
            for (int i = 0;; ++i) {
                IniFile ini(path);
                ini.WriteString("a", "k", i % 2 == 0 ? newValue : oldValue);
                ini.UpdateFile();
            }
        }
        // Killed while its temporary file exists, or wherever it is after a while.
        for (int look = 0; look < 2000 && test::FilesIn(temp.Path()).size() < 2; ++look) {
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const auto text = test::ReadFile(path);
        EXPECT_TRUE(text == whole(oldValue) || text == whole(newValue)) << text.size();
    }
    IniFile ini(path);
    ini.WriteString("a", "k", "done");
    ini.UpdateFile();
    EXPECT_EQ(test::FilesIn(temp.Path()), (std::vector<std::string>{"config.ini"}));
}

TEST_F(IniFileTest, OnlyStaleTemporariesOfTheFileAreRemoved) {
    const auto path = temp.Write("config.ini", "[a]\nk=1\n");
    // The names that go have ".config.ini.", six characters and ".tmp". toolong1 has eight, so
    // that file stays, as do the other file's temporary and the backup.
    for (const char* name :
         {".config.ini.Ab12cD.tmp", ".config.ini.zzzzzz.tmp", "config.ini.backup",
          ".config.ini.toolong1.tmp", ".other.ini.Ab12cD.tmp"}) {
        temp.Write(name, "x");
    }
    // A save in progress in another process holds its file locked.
    const int live = ::open(temp.Path(".config.ini.LIVE00.tmp").c_str(), O_CREAT | O_RDWR, 0600);
    // flock ties the lock to this one open of the file, so a separate open conflicts with it even
    // within one process. Closing live ends the lock, so that has to wait until after UpdateFile.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    IniFile ini(path);
    ini.WriteString("a", "k", "2");
    ini.UpdateFile();
    ::close(live);
    EXPECT_EQ(
        test::FilesIn(temp.Path()),
        (std::vector<std::string>{".config.ini.LIVE00.tmp", ".config.ini.toolong1.tmp",
                                  ".other.ini.Ab12cD.tmp", "config.ini", "config.ini.backup"}));
}

TEST_F(IniFileTest, DuplicateKeysAndSectionsGoInOnePass) {
    std::string text = "[Tracks]\n";
    for (int i = 0; i < 1000; ++i) {
        text += "SP_2=" + std::to_string(i) + "\nkeep" + std::to_string(i) + "=x\n[tracks]\n";
    }
    const auto path = temp.Write("config.ini", text + "[Other]\nSP_2=stays\n");
    IniFile ini(path);
    EXPECT_EQ(ini.Read("Tracks", "sp_2"), "0");
    // SP_2 counts once however often it appears, plus keep0 to keep999: 1 + 1000 = 1001. After the
    // delete the 1000 keep keys remain.
    EXPECT_EQ(ini.ReadSection("Tracks").size(), 1001U);
    ini.DeleteKey("Tracks", "SP_2");
    EXPECT_EQ(ini.Read("Tracks", "SP_2"), std::nullopt);
    EXPECT_EQ(ini.ReadSection("Tracks").size(), 1000U);
    ini.EraseSection("TRACKS");
    ini.UpdateFile();
    EXPECT_EQ(test::ReadFile(path), "[Other]\nSP_2=stays\n");
}

// Each case runs on two equal files, once call by call and once as batches, with deletes before
// writes both times. In the first row NEW matches the New added earlier and overwrites it, giving
// New=m. In the third, c is deleted and then written as a new key.
TEST_F(IniFileTest, BatchesEditAsOneCallAfterAnotherWould) {
    const std::string text = "[Tracks]\nA=1\n\n[Other]\nb=2\n[TRACKS]\nB=3\nc=4";
    struct Case {
        std::string section;
        IniFile::KeyValues writes;
        std::vector<std::string> deletes;
    };
    const std::vector<Case> cases{
        {"tracks", {{"a", "9"}, {"New", "n"}, {"b", "8"}, {"NEW", "m"}, {"z", "1"}}, {}},
        {"Tracks", {}, {"a", "B", "gone"}},
        {"Tracks", {{"c", "5"}}, {"A", "c"}},
        {"Fresh", {{"x", "1"}, {"y", "2"}}, {"x"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto one = temp.Write("one" + std::to_string(i) + ".ini", text);
        const auto batch = temp.Write("batch" + std::to_string(i) + ".ini", text);
        IniFile byOne(one);
        IniFile byBatch(batch);
        for (const auto& key : c.deletes) {
            byOne.DeleteKey(c.section, key);
        }
        for (const auto& [key, value] : c.writes) {
            byOne.WriteString(c.section, key, value);
        }
        byBatch.DeleteKeys(c.section, c.deletes);
        byBatch.WriteStrings(c.section, c.writes);
        byOne.UpdateFile();
        byBatch.UpdateFile();
        EXPECT_EQ(test::ReadFile(batch), test::ReadFile(one)) << i;
    }
    // Whole: a batch with a name that cannot be stored changes nothing.
    IniFile ini(temp.Write("whole.ini", text));
    // The good pair comes first, so A still being 1 shows that the names are checked before any
    // pair is applied.
    EXPECT_THROW(ini.WriteStrings("Tracks", {{"A", "x"}, {"K=V", "y"}}), std::invalid_argument);
    EXPECT_EQ(ini.Read("Tracks", "A"), "1");
}

} // namespace
} // namespace vorlane

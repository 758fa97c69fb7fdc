/*
 * Checks how the player judges a sound.vlb file, finds one at start-up and remembers its folder.
 * Small archives are built in memory, some with one byte changed, and written to a temporary
 * folder, where the check must give an exact code or wording. The search tests lay out folders,
 * run the search with a scripted dialog, then read the outcome from namespace-level variables such
 * as StartupOk and SoundFolder. Those variables and the working directory belong to the whole
 * process and outlive a test. RememberSoundFolder is a separate step after the search and acts on
 * what the search left in them.
 */
#include "archive/ArchiveLocation.h"
#include "archive/ArchiveCheck.h"
#include "archive/IniFile.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlane {
namespace {

using tools::ArchiveTrailer;
using tools::ArchiveWriter;

std::vector<std::byte> Archive(std::optional<ArchiveTrailer> trailer = std::nullopt) {
    return ArchiveWriter().AddFile("a.snd", "x").SetTrailer(trailer).Build();
}

// Changes one byte of an otherwise good archive, so a refusal can be traced to that byte. at()
// throws for an offset past the end.
std::vector<std::byte> Patched(std::size_t at, char byte) {
    auto bytes = Archive();
    bytes.at(at) = std::byte(byte);
    return bytes;
}

// The trailer rows show when the second field counts: {1, 0} passes, but after a 3 neither 0 nor 2
// will do and 1 passes. 0x80000000 would be negative as a signed 32-bit number; its row expects
// the same refusal as {3, 0}.
TEST(ArchiveCheckTest, EveryCode) {
    test::TempFolder temp;
    ::mkfifo(temp.Path("pipe.vlb").c_str(), 0600);
    const auto whole = Archive();
    // Keeps offsets 0 to 16. The patched rows show that bytes 0, 4 and 14 belong to the signature
    // and byte 15 to the format, so this cut file gets past the signature and fails as
    // kArchiveBadFormat, while an empty one fails earlier.
    const std::vector<std::byte> header(whole.begin(), whole.begin() + 17);
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {temp.Write("plain.vlb", Archive()), kArchiveAccepted},
        {temp.Write("t1.vlb", Archive(ArchiveTrailer{1, 0})), kArchiveAccepted},
        {temp.Write("t0.vlb", Archive(ArchiveTrailer{0, 1})), kArchiveTrailerZero},
        {temp.Write("t3f1.vlb", Archive(ArchiveTrailer{3, 1})), kArchiveAccepted},
        {temp.Write("t3f0.vlb", Archive(ArchiveTrailer{3, 0})), kArchiveTrailerFlagClear},
        {temp.Write("t3f2.vlb", Archive(ArchiveTrailer{3, 2})), kArchiveTrailerFlagClear},
        {temp.Write("big.vlb", Archive(ArchiveTrailer{0x80000000U, 0})), kArchiveTrailerFlagClear},
        {temp.Write("len.vlb", Patched(0, 12)), kArchiveBadSignature},
        {temp.Write("nul.vlb", Patched(14, 'G')), kArchiveBadSignature},
        {temp.Write("case.vlb", Patched(4, 'u')), kArchiveBadSignature},
        {temp.Write("word.vlb", Patched(15, 2)), kArchiveBadFormat},
        {temp.Write("empty.vlb", ""), kArchiveBadSignature},
        {temp.Write("short.vlb", header), kArchiveBadFormat},
        {temp.Path("absent.vlb"), kArchiveMissing},
        {temp.Path(), kArchiveMissing},
        {temp.Path("pipe.vlb"), kArchiveUnreadable}, // must not block either
    };
    for (const auto& c : cases) {
        // Opening a FIFO that has no writer normally waits forever, so a check that did so would
        // hang the run at this line.
        EXPECT_EQ(CheckSoundArchive(c.path), c.code) << c.path;
    }
}

// What a user who names a file is told; a FIFO or a device must not block.
TEST(ArchiveCheckTest, RefusalSaysWhy) {
    test::TempFolder temp;
    ::mkfifo(temp.Path("pipe.vlb").c_str(), 0600);
    const std::string sparse = temp.Write("sparse.vlb", "");
    // 2 << 30 is 2147483648 bytes, one more than a signed 32-bit size can hold. The holes read as
    // zeros and take almost no disk space where sparse files are supported.
    std::filesystem::resize_file(sparse, std::uintmax_t{2} << 30U);
    // An empty reason means accepted. The name of 300 letters plus ".vlb" has 304 bytes, over the
    // usual limit of 255, so the system's error differs from that of a missing file. The lone \xe9
    // is not valid UTF-8: names have to pass through as plain bytes.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {temp.Write("plain.vlb", Archive()), ""},
        {temp.Write("caf\xe9.vlb", Archive()), ""}, // a Latin-1 name
        {temp.Path("absent.vlb"), "the file does not exist"},
        {temp.Path(std::string(300, 'x') + ".vlb"), "the file name is too long"},
        {temp.Path(), "it is a folder"},
        {temp.Path("pipe.vlb"), "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {sparse, "it is not a sound archive of Vorlane"},
        {temp.Write("word.vlb", Patched(15, 2)), "it is not a sound archive of Vorlane"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArchiveRefusal(c.path), c.reason) << c.path;
    }
}

// For the first path the executable's folder is /opt/player/Contents/MacOS, and two levels up is
// /opt/player/. The ".." must be resolved as well, or the second result would still contain
// bin/... At the root there is nothing further to climb, so the result stays "/".
TEST(AppFolderTest, TwoLevelsAboveTheExecutablesFolder) {
    EXPECT_EQ(AppFolderOf("/opt/player/Contents/MacOS/player"), "/opt/player/");
    EXPECT_EQ(AppFolderOf("/opt/player/bin/../Contents/MacOS/player"), "/opt/player/");
    EXPECT_EQ(AppFolderOf("/usr/bin/player"), "/");
    EXPECT_EQ(AppFolderOf("/player"), "/");
}

// Stands in for the user: each call hands out the next scripted path, and an empty queue counts as
// cancelling.
class ScriptedDialog final : public ArchiveFileDialog {
public:
    std::optional<std::string> Execute(std::string_view Title, std::string_view Filter) override {
        EXPECT_EQ(Title, "Please locate the non-localized sound.vlb file");
        EXPECT_EQ(Filter, "sound.vlb");
        ++shown;
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<std::string> answers; // then cancel
    int shown = 0;
};

// A scene of folders: the application at app/ (executable app/Contents/MacOS/player),
// a working directory work/, a root folder root/ and other places.
class LocateTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"app", "work", "root"}) {
            std::filesystem::create_directories(temp.Path(folder));
        }
        // Saved before the change so TearDown can go back. TearDown runs before the members are
        // destroyed, so the process has left work/ by the time temp goes.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(temp.Path("work"));
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    // The folder must end in a slash, because the file name is simply appended. The bad variant
    // differs only at offset 15, so its signature is intact and the refusal comes from the format.
    void PutArchive(const std::string& folder, bool good = true) {
        temp.Write(folder + "sound.vlb", good ? Archive() : Patched(15, 9));
    }
    void Remember(const std::string& folder) {
        IniFile settings(temp.Path("app/config.ini"));
        settings.WriteString("config", "source", folder);
        settings.UpdateFile();
    }
    std::string Remembered() const {
        return IniFile(temp.Path("app/config.ini")).ReadString("config", "source");
    }
    void Locate() {
        LocateSoundArchive(dialog, temp.Path("app/Contents/MacOS/player"), temp.Path("root/"));
    }

    test::TempFolder temp;
    test::RecordingMessageBoxes boxes;
    ScriptedDialog dialog;
    std::filesystem::path previous;
};

TEST_F(LocateTest, ApplicationFolderComesFirstAndReplacesTheRememberedOne) {
    PutArchive("app/");
    PutArchive("elsewhere/");
    Remember(temp.Path("elsewhere/"));
    Locate();
    EXPECT_TRUE(StartupOk);
    EXPECT_EQ(AppFolder, temp.Path("app/"));
    EXPECT_EQ(ResourceFolder, temp.Path("app/Contents/Resources/"));
    EXPECT_EQ(SoundFolder, temp.Path("app/"));
    EXPECT_EQ(SoundFileName, temp.Path("app/sound.vlb"));
    RememberSoundFolder();
    EXPECT_EQ(Remembered(), temp.Path("app/"));
    EXPECT_EQ(dialog.shown, 0);
}

TEST_F(LocateTest, RememberedFolderComesSecond) {
    PutArchive("elsewhere/");
    PutArchive("work/");
    Remember(temp.Path("elsewhere/"));
    Locate();
    EXPECT_EQ(SoundFolder, temp.Path("elsewhere/"));
}

// An empty SoundFolder here means the working directory, not failure; StartupOk tells the two
// apart. The good archive in root/ shows that this place is tried earlier.
TEST_F(LocateTest, WorkingDirectoryIsAcceptedWithAnEmptyFolderAndNotRemembered) {
    PutArchive("app/", false); // rejected silently
    PutArchive("work/");
    PutArchive("root/");
    Remember(temp.Path("app/")); // the same rejected folder
    Locate();
    EXPECT_TRUE(StartupOk);
    EXPECT_EQ(SoundFolder, "");
    EXPECT_EQ(SoundFileName, "sound.vlb");
    RememberSoundFolder();
    EXPECT_EQ(Remembered(), temp.Path("app/"));
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(LocateTest, RootFolderComesFourthAndIsRemembered) {
    PutArchive("work/", false);
    PutArchive("root/");
    Remember(temp.Path("gone/")); // no sound.vlb there: ignored
    Locate();
    EXPECT_EQ(SoundFolder, temp.Path("root/"));
    RememberSoundFolder();
    EXPECT_EQ(Remembered(), temp.Path("root/"));
}

// A pick only names a folder: good/other.vlb is no archive, yet it ends the search because
// good/sound.vlb beside it is one. A pick in a folder with a bad archive brings the dialog back,
// with no message box.
TEST_F(LocateTest, UserPicksUntilAFolderHoldsAnAcceptableArchive) {
    PutArchive("bad/", false);
    PutArchive("good/");
    temp.Write("good/other.vlb", "not an archive");
    dialog.answers = {temp.Path("bad/sound.vlb"), temp.Path("good/other.vlb")};
    testing::internal::CaptureStdout();
    Locate();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              temp.Path("bad/sound.vlb") + "\n" + temp.Path("good/other.vlb") + "\n");
    EXPECT_EQ(dialog.shown, 2);
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(SoundFileName, temp.Path("good/sound.vlb"));
    RememberSoundFolder();

    Locate(); // the next start finds it as the remembered folder
    EXPECT_EQ(SoundFolder, temp.Path("good/"));
    EXPECT_EQ(dialog.shown, 2);
}

// An archive named on the command line: any file name, no search, no dialog,
// nothing remembered; one that fails the check is named in the message.
TEST_F(LocateTest, GivenArchiveIsOpenedWithoutSearchingAndNotRemembered) {
    PutArchive("app/");
    temp.Write("music/Vorlane Sounds.vlb", Archive());
    Remember(temp.Path("elsewhere/"));
    OpenGivenArchive("../music/Vorlane Sounds.vlb", temp.Path("app/Contents/MacOS/player"));
    EXPECT_TRUE(StartupOk);
    EXPECT_EQ(SoundFileName, temp.Path("music/Vorlane Sounds.vlb"));
    EXPECT_EQ(AppFolder, temp.Path("app/"));
    EXPECT_EQ(dialog.shown, 0);
    RememberSoundFolder();
    EXPECT_EQ(Remembered(), temp.Path("elsewhere/"));

    // The first name is absent; the second exists, written by Remember above, but is not an
    // archive.
    for (const std::string name : {"app/missing.vlb", "app/config.ini"}) {
        boxes.Shown.clear();
        OpenGivenArchive(temp.Path(name), temp.Path("app/Contents/MacOS/player"));
        EXPECT_FALSE(StartupOk);
        ASSERT_EQ(boxes.Shown.size(), 1U);
        EXPECT_TRUE(boxes.Shown[0].Text.starts_with(temp.Path(name) + ": ")) << boxes.Shown[0].Text;
    }
}

// The script is empty, so the single dialog is cancelled at once. With start-up failed,
// RememberSoundFolder must leave the disk alone and not even create a settings file.
TEST_F(LocateTest, NoArchiveEndsStartUpWithAMessageAndWritesNothing) {
    Locate();
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_FALSE(StartupOk);
    EXPECT_EQ(SoundFileName, "");
    ASSERT_EQ(boxes.Shown.size(), 1U);
    EXPECT_EQ(boxes.Shown[0].Text,
              "The sound.vlb file from Vorlane is required to use this application");
    RememberSoundFolder();
    EXPECT_FALSE(std::filesystem::exists(temp.Path("app/config.ini")));
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // Copied into a string, since setenv may invalidate the pointer from getenv. old_ stays
        // empty if the variable was not set, so the destructor can tell unset from set to an empty
        // value.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgramFoldersTest, InstalledLayoutUsesTheUsersFolders) {
    test::TempFolder temp;
    std::filesystem::create_directories(temp.Path("usr/share/vorlane"));
    std::filesystem::create_directories(temp.Path("opt/bin"));
    const ScopedEnv home("HOME", temp.Path("home"));
    const ScopedEnv config("XDG_CONFIG_HOME", temp.Path("cfg"));
    // A relative path is passed over, as the XDG rules require, so UserDataFolder falls back to
    // .local/share under HOME.
    const ScopedEnv data("XDG_DATA_HOME", "relative/is/ignored");

    const auto installed = ProgramFoldersOf(temp.Path("usr/bin/vorlane-player"));
    EXPECT_TRUE(installed.Installed);
    // In an installed layout this is the folder above bin/, one level up; AppFolderOf goes up two
    // and turns /usr/bin/player into "/".
    EXPECT_EQ(installed.AppFolder, temp.Path("usr/"));
    EXPECT_EQ(installed.ResourceFolder, temp.Path("usr/share/vorlane/"));
    EXPECT_EQ(installed.SourceSettingsFile, temp.Path("cfg/vorlane/config.ini"));
    EXPECT_EQ(installed.TrackSettingsFile, temp.Path("cfg/vorlane/config.ini"));
    EXPECT_EQ(installed.UserDataFolder, temp.Path("home/.local/share/vorlane/"));

    // bin/ without share/vorlane/ beside it, and any other folder: portable.
    for (const char* exe : {"opt/bin/vorlane-player", "usr/share/vorlane/x/vorlane-player"}) {
        const auto portable = ProgramFoldersOf(temp.Path(exe));
        EXPECT_FALSE(portable.Installed) << exe;
        EXPECT_EQ(portable.SourceSettingsFile, portable.AppFolder + "config.ini") << exe;
        EXPECT_EQ(portable.TrackSettingsFile, "./config.ini") << exe;
        EXPECT_EQ(portable.UserDataFolder, "") << exe;
    }
}

// Nothing in the test creates cfg/vorlane/, so the calls under test must do so before saving.
// work/ holds a good archive too, which shows that the data folder is tried before the working
// directory.
TEST_F(LocateTest, InstalledProgramSearchesTheUsersDataFolderAndKeepsSettingsThere) {
    std::filesystem::create_directories(temp.Path("usr/share/vorlane"));
    const ScopedEnv config("XDG_CONFIG_HOME", temp.Path("cfg"));
    const ScopedEnv data("XDG_DATA_HOME", temp.Path("data"));
    PutArchive("data/vorlane/");
    PutArchive("work/");
    PutArchive("usr/bin/"); // AppFolder is not a candidate when installed
    LocateSoundArchive(dialog, temp.Path("usr/bin/vorlane-player"), temp.Path("root/"));
    EXPECT_EQ(SoundFolder, temp.Path("data/vorlane/"));
    EXPECT_EQ(ResourceFolder, temp.Path("usr/share/vorlane/"));
    RememberSoundFolder();
    EXPECT_EQ(IniFile(temp.Path("cfg/vorlane/config.ini")).ReadString("config", "source"),
              temp.Path("data/vorlane/"));
    EXPECT_FALSE(std::filesystem::exists(temp.Path("usr/config.ini")));

    PutArchive("elsewhere/"); // the remembered folder comes before the data folder
    IniFile settings(SourceSettingsFile);
    settings.WriteString("config", "source", temp.Path("elsewhere/"));
    settings.UpdateFile();
    LocateSoundArchive(dialog, temp.Path("usr/bin/vorlane-player"), temp.Path("root/"));
    EXPECT_EQ(SoundFolder, temp.Path("elsewhere/"));
    // Puts the portable value back, because this process-wide variable outlives the test and its
    // temporary folder.
    TrackSettingsFile = "./config.ini";
}

TEST_F(LocateTest, SettingsThatCannotBeSavedAreReportedOncePerFile) {
    PutArchive("root/");
    Locate();
    // Made after the search, so only the save fails: a file cannot be renamed over a folder.
    std::filesystem::create_directories(temp.Path("app/config.ini")); // cannot be replaced
    RememberSoundFolder();
    WarnSettingsNotSaved(SourceSettingsFile, "the track list failed too");
    ASSERT_EQ(boxes.Shown.size(), 1U);
    EXPECT_NE(boxes.Shown[0].Text.find(temp.Path("app/config.ini")), std::string::npos);
}

} // namespace
} // namespace vorlane

#include "archive/IniFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace vorlane {
namespace {

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class IniFileTest : public ::testing::Test {
protected:
    test::TempFolder temp;
};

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
    EXPECT_EQ(Contents(path), "; kept comment\n"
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
    EXPECT_EQ(again.Read("other", "a"), " 1 ");
    EXPECT_EQ(again.Read("config", "z"), std::nullopt);
    EXPECT_EQ(again.ReadString("config", "missing", "default"), "default");
    EXPECT_EQ(again.Read("nowhere", "x"), std::nullopt);
}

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
    EXPECT_EQ(Contents(path), "[Tracks]\n;c=3\nA=1\n[tracks]\nC=\n");
}

TEST_F(IniFileTest, NothingCanAddLinesToTheFile) {
    const auto path = temp.Path("config.ini");
    IniFile ini(path);
    ini.WriteString("Tracks", "X", "a\nb\r\n[config]\nsource=/evil/");
    EXPECT_THROW(ini.WriteString("Tracks", "K=V", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Tra]cks", "K", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Tracks", ";K", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("Tracks", " K", "x"), std::invalid_argument);
    ini.UpdateFile();
    EXPECT_EQ(Contents(path), "[Tracks]\nX=a b  [config] source=/evil/\n");
}

TEST_F(IniFileTest, NewLinesFollowTheFilesLineEndings) {
    const auto path = temp.Write("config.ini", "[a]\r\nk=v\r\n");
    IniFile ini(path);
    ini.WriteString("a", "k2", "w");
    ini.WriteString("a", "k", "x");
    ini.UpdateFile();
    EXPECT_EQ(Contents(path), "[a]\r\nk=x\r\nk2=w\r\n");
}

TEST_F(IniFileTest, MissingFileIsCreatedOnlyWhenSomethingChanged) {
    const auto path = temp.Path("config.ini");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadError(), "");
    ini.DeleteKey("config", "source");
    ini.UpdateFile();
    EXPECT_FALSE(std::filesystem::exists(path));
    ini.WriteString("config", "source", "/games/");
    ini.UpdateFile();
    EXPECT_EQ(Contents(path), "[config]\nsource=/games/\n");
    EXPECT_EQ(FolderListing(temp.Path()), (std::vector<std::string>{"config.ini"}));
}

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
    EXPECT_TRUE(FolderListing(temp.Path()).empty());
}

TEST_F(IniFileTest, ReplacingKeepsPermissionsAndFollowsLinks) {
    const auto real = temp.Write("real.ini", "[config]\nsource=/a/\n");
    ::chmod(real.c_str(), 0600);
    std::filesystem::create_symlink(real, temp.Path("config.ini"));
    IniFile ini(temp.Path("config.ini"));
    ini.WriteString("config", "source", "/b/");
    ini.UpdateFile();
    EXPECT_TRUE(std::filesystem::is_symlink(temp.Path("config.ini")));
    EXPECT_EQ(Contents(real), "[config]\nsource=/b/\n");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777U, 0600U);
    EXPECT_EQ(FolderListing(temp.Path()), (std::vector<std::string>{"config.ini", "real.ini"}));
}

} // namespace
} // namespace vorlane

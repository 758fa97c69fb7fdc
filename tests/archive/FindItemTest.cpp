#include "archive/VlbFile.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

// Every file's contents is its own path, so a test can tell which entry a lookup found.
class FindItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools::ArchiveWriter writer;
        for (const char* path :
             {"data/gamesnd_vorlane.sp0", "data/bank.sb0", "data/noext.bin", "data/bare",
              "data/model.ai", "data/model.ai.bin", "data/Shader.hlsl", "data/shader.hlsl",
              "data/Upper.sb0", "dup.snd", "dup.snd", "data.bin", "project.snd",
              "sequence/to_01.bin", "Music/x.snd", "music/x.snd"}) {
            writer.AddFile(path, path);
        }
        archive.Open(temp.Write("sound.vlb", writer.Build()), "/sound", false);
        ASSERT_EQ(archive.LoadError(), "");
    }

    // The stored path of the entry that Path resolves to, or "none".
    std::string Found(std::string_view Path) const {
        const auto* item = archive.FindItem(Path);
        if (item == nullptr) {
            return "none";
        }
        auto stream = OpenItemStream(*item);
        std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
        ReadExact(stream, std::as_writable_bytes(std::span(bytes)));
        return bytes;
    }

    test::TempFolder temp;
    TVLBFile archive;
};

TEST_F(FindItemTest, ExtensionAndCaseRules) {
    const struct {
        const char* path;
        const char* found;
    } cases[] = {
        {"/sound/data/gamesnd_vorlane.sp0", "data/gamesnd_vorlane.sp0"},
        {"/sound/data/BANK.SB0", "data/bank.sb0"}, // the table test lowers the ending
        {"/SOUND/Data/bank.sb0", "data/bank.sb0"}, // the whole path is lowered
        {"/sound/data/noext", "data/noext.bin"},   // no known ending: ".bin" added
        {"/sound/data/bare", "none"},              // ... so the bare name is never found
        {"/sound/data/model.ai", "data/model.ai"}, // ".ai" is kept in lower case only
        {"/sound/data/model.AI", "data/model.ai.bin"},
        {"/sound/data/SHADER.HLSL", "data/shader.hlsl"}, // "hlsl" without a dot
        {"/sound/data/Upper.sb0", "none"},               // stored upper case: listed, never found
        {"/sound/Music/x.snd", "music/x.snd"},
        {"/sound/dup.snd", "dup.snd"},
        {"/sound/data", "data.bin"}, // folders are never returned
        {"/sound/", "none"},
        {"/sound//data/bank.sb0", "none"}, // an empty piece only at the root
        {"/sound/nothing/bank.sb0", "none"},
        {"/sound/data/bank.sb0/x.snd", "none"},
        {"project.snd", "project.snd"}, // relative: the mount after Open
        {"sequence/TO_01", "sequence/to_01.bin"},
        {"", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Found(c.path), c.found) << c.path;
    }
}

TEST_F(FindItemTest, FirstEntryOfANameWins) {
    const auto* first = archive.FindItem("/sound/dup.snd");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->Next, nullptr);
    EXPECT_EQ(first->Next->Name, "dup.snd");
    EXPECT_LT(first->Offset, first->Next->Offset);
}

TEST_F(FindItemTest, RelativePathsStartAtTheCurrentFolderAndLeaveIt) {
    ASSERT_TRUE(archive.ChangeFolder("/sound/sequence"));
    EXPECT_EQ(Found("TO_01"), "sequence/to_01.bin");
    EXPECT_EQ(Found("project.snd"), "none");
    EXPECT_EQ(archive.Current()->Name, "sequence");

    TVLBFile fresh; // a reader that opened nothing finds nothing
    EXPECT_EQ(fresh.FindItem("/sound/project.snd"), nullptr);
    fresh.AddItem("x.snd", 0, 0);
    EXPECT_EQ(fresh.FindItem("x.snd"), fresh.CurrentFirstItem());
}

TEST_F(FindItemTest, ListingGivesStoredNamesInArchiveOrder) {
    ASSERT_TRUE(archive.ChangeFolder("/sound/data"));
    std::vector<std::string> names;
    for (const auto* item = archive.CurrentFirstItem(); item != nullptr; item = item->Next) {
        names.push_back(item->Name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"gamesnd_vorlane.sp0", "bank.sb0", "noext.bin",
                                               "bare", "model.ai", "model.ai.bin", "Shader.hlsl",
                                               "shader.hlsl", "Upper.sb0"}));
}

} // namespace
} // namespace vorlane

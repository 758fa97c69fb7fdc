/*
 * Opens small archives from a temporary folder and checks the folder tree, the entries' streams
 * and the error reports that result. The bytes come from the archive writer, or from records laid
 * down by hand where the tree must be odd or damaged, and Open then reads them under a mount path.
 * A folder record holds a name, a one-byte subfolder count, the subfolders, a four-byte file count
 * and the files, each a name, a size and an offset. A folder's own files therefore follow
 * everything nested in it.
 */
#include "archive/VlbFile.h"
#include "archive/FormatError.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

using tools::ArchiveWriter;
using tools::ByteWriter;

// Follows the Next links from the given item, so a null start gives an empty list.
std::vector<std::string> FileNames(const TVLBItem* item) {
    std::vector<std::string> names;
    for (; item != nullptr; item = item->Next) {
        names.push_back(item->Name);
    }
    return names;
}

// Lists direct children only, in the order they are linked.
std::vector<std::string> FolderNames(const TVLBFolder* folder) {
    std::vector<std::string> names;
    for (const auto* child = folder->FirstChild; child != nullptr; child = child->Next) {
        names.push_back(child->Name);
    }
    return names;
}

// The buffer takes its length from the opened stream, not from item.Size, because the stream is
// cut to what the archive holds.
std::string ReadAll(const TVLBItem& item) {
    auto stream = OpenItemStream(item);
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    ReadExact(stream, std::as_writable_bytes(std::span(bytes)));
    return bytes;
}

class VlbFileTest : public ::testing::Test {
protected:
    // The file name is fixed, so a second call within a test goes to the same path.
    std::string Write(const std::vector<std::byte>& bytes) {
        return temp.Write("sound.vlb", bytes);
    }

    // Members are destroyed in reverse order, so the reader goes before the folder its file was
    // written to.
    test::TempFolder temp;
    test::RecordingMessageBoxes boxes;
    TVLBFile archive;
};

TEST_F(VlbFileTest, OpenMountsTheRootRecordAndReadsEntriesInPlace) {
    ArchiveWriter writer;
    writer.AddFile("sequence/to_01.bin", "sequence bytes")
        .AddFile("data/gamesnd_vorlane.sp0", "pack")
        .AddFile("project.snd", "project")
        .AddFolder("empty");
    const auto path = Write(writer.Build());
    archive.Open(path, "/sound", true);

    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(archive.LoadError(), "");
    EXPECT_EQ(FolderNames(archive.Root()), (std::vector<std::string>{"sound"}));
    const auto* sound = archive.Root()->FirstChild;
    // Opening leaves the current folder at the mount, which is why project.snd, stored at the top
    // level of the archive, is the first item there.
    EXPECT_EQ(archive.Current(), sound);
    EXPECT_EQ(FolderNames(sound), (std::vector<std::string>{"sequence", "data", "empty"}));
    EXPECT_EQ(FileNames(archive.CurrentFirstItem()), (std::vector<std::string>{"project.snd"}));

    const auto* pack = archive.FindItem("/sound/data/gamesnd_vorlane.sp0");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->FileName, path);
    EXPECT_EQ(pack->Stream->FName, path);
    EXPECT_EQ(pack->Size, 4);
    EXPECT_EQ(ReadAll(*pack), "pack");
    // A file is found without its extension and in another letter case, whereas folder names have
    // to match in case.
    const auto* sequence = archive.FindItem("/sound/sequence/TO_01");
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(ReadAll(*sequence), "sequence bytes");
}

TEST_F(VlbFileTest, EmptyMountPathMountsAtTheRoot) {
    archive.Open(Write(ArchiveWriter().AddFile("a.snd", "x").Build()), "", false);
    EXPECT_EQ(FileNames(archive.Root()->FirstItem), (std::vector<std::string>{"a.snd"}));
    EXPECT_NE(archive.FindItem("/a.snd"), nullptr);
}

// Records the writer cannot produce: repeated and anonymous folder records.
TEST_F(VlbFileTest, RepeatedFoldersMergeAnonymousFoldersReadIntoTheirParent) {
    ByteWriter w;
    ArchiveWriter::WriteHeader(w);
    // Four subfolders follow: data, the anonymous one, data again and Data. The count of the
    // root's own files comes last, as zero.
    w.SizedString("").U8(4); // root record
    w.SizedString("data").U8(0).U32(1).SizedString("a.snd").U32(0).U32(0);
    w.SizedString("").U8(1);                     // anonymous
    w.SizedString("data").U8(0).U32(0);          //   merges into data
    w.U32(1).SizedString("b.snd").U32(0).U32(0); //   its file lands in sound
    w.SizedString("data").U8(0).U32(2).SizedString("a.snd").U32(1).U32(0);
    w.SizedString("c.snd").U32(0).U32(0);
    w.SizedString("Data").U8(0).U32(0); // names are case-sensitive
    w.U32(0);
    archive.Open(Write(w.Take()), "/sound", true);

    ASSERT_EQ(archive.LoadError(), "");
    const auto* sound = archive.Root()->FirstChild;
    EXPECT_EQ(FolderNames(sound), (std::vector<std::string>{"data", "Data"}));
    EXPECT_EQ(FileNames(sound->FirstItem), (std::vector<std::string>{"b.snd"}));
    EXPECT_EQ(FileNames(sound->FirstChild->FirstItem),
              (std::vector<std::string>{"a.snd", "a.snd", "c.snd"}));
    const auto* first = archive.FindItem("/sound/data/a.snd");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, sound->FirstChild->FirstItem); // the first of a name wins
}

TEST_F(VlbFileTest, ReaderIgnoresTheFormatWordAndTrailer) {
    auto bytes = ArchiveWriter().AddFile("x.snd", "1").SetTrailer({{0, 0}}).Build();
    // The signature takes bytes 0 to 14, a four-byte length of 11 and then ten characters and a
    // NUL, so the format word starts at 15.
    bytes[15] = std::byte{'?'};
    archive.Open(Write(bytes), "/sound", true);
    EXPECT_EQ(archive.LoadError(), "");
    EXPECT_NE(archive.FindItem("/sound/x.snd"), nullptr);
}

TEST_F(VlbFileTest, MissingFileOrBadSignatureLeavesTheTreeEmpty) {
    auto badSignature = ArchiveWriter().AddFile("x.snd", "1").Build();
    badSignature[14] = std::byte{'!'}; // "UBI_BF_SIG" not followed by its NUL
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {temp.Path("absent.vlb"), "file not found"},
        {temp.Path(), "file not found"}, // a folder is no file
        {temp.Write("short.vlb", "\x0b\0\0\0UBI"), "bad signature"},
        {temp.Write("bad.vlb", badSignature), "bad signature"},
    };
    for (const auto& c : cases) {
        TVLBFile reader;
        reader.Open(c.path, "/sound", true);
        const auto message = "Error loading external file \"" + c.path + "\": " + c.reason;
        EXPECT_EQ(reader.LoadError(), message);
        // Calling back() on an empty vector is undefined, so the test has to stop here if no box
        // was shown.
        ASSERT_FALSE(boxes.Shown.empty());
        EXPECT_EQ(boxes.Shown.back().Caption, "Error loading file");
        EXPECT_EQ(boxes.Shown.back().Text, message);
        EXPECT_EQ(boxes.Shown.back().Icon, MessageIcon::Warning);
        EXPECT_FALSE(reader.IsOpen());
        // Not even the mount folder may exist, so it must not be created before the signature has
        // passed.
        EXPECT_EQ(reader.Root()->FirstChild, nullptr);
        EXPECT_EQ(reader.FindItem("/sound/x.snd"), nullptr);
    }
    // Drops the boxes from the loop. With false as the last argument of Open, a failure is
    // recorded in LoadError without a box.
    boxes.Shown.clear();
    archive.Open(temp.Path("absent.vlb"), "/sound", false);
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_NE(archive.LoadError(), "");
}

// Each damaged tree follows a good folder "keep" holding "a.snd"; the damage
// starts at offset 54, the bad folder "f" holds its files from offset 60 on.
TEST_F(VlbFileTest, DamagedTreeStopsAtTheDamageAndKeepsWhatWasRead) {
    // The header takes 19 bytes, the root record's name and count 5 and "keep" 30, which puts the
    // damage at 54. The root claims two subfolders, so the reader goes on to look for another
    // after "keep".
    const auto damaged = [](auto&& damage) {
        ByteWriter w;
        ArchiveWriter::WriteHeader(w);
        w.SizedString("").U8(2);
        w.SizedString("keep").U8(0).U32(1).SizedString("a.snd").U32(1).U32(0);
        damage(w);
        return w.Take();
    };
    // The return type has to be written as a reference. A deduced one would be a copy, and the
    // file count chained onto it would never reach w.
    const auto folderF = [](ByteWriter& w) -> ByteWriter& { return w.SizedString("f").U8(0); };
    // Each offset is where the failing read starts. A bad name length is reported at the length
    // itself, 54. The file count of "f" ends at 64, where its first file record is missing. "f"
    // and "g" with their counts take six bytes each, so the next name is missed at 66. In the last
    // case the file name "b" ends at 69, where only two of the four size bytes follow.
    const struct {
        const char* what;
        std::vector<std::byte> bytes;
        std::int64_t offset;
    } cases[] = {
        {"2 GB name", damaged([](ByteWriter& w) { w.U32(0x7FFFFFFF).Zeros(8); }), 54},
        {"negative name", damaged([](ByteWriter& w) { w.I32(-5).Zeros(8); }), 54},
        {"file count past the end", damaged([&](ByteWriter& w) { folderF(w).U32(1000000); }), 64},
        {"subfolder count past the end",
         damaged([](ByteWriter& w) { w.SizedString("f").U8(255).SizedString("g").U8(255); }), 66},
        {"cut inside a file record",
         damaged([&](ByteWriter& w) { folderF(w).U32(1).SizedString("b").U16(0); }), 69},
    };
    for (const auto& c : cases) {
        TVLBFile reader;
        const auto path = temp.Write("damaged.vlb", c.bytes);
        reader.Open(path, "/sound", false);
        EXPECT_NE(reader.LoadError().find(path + ": offset " + std::to_string(c.offset) + ":"),
                  std::string::npos)
            << c.what << ": " << reader.LoadError();
        // Unlike a bad signature, damage in the tree leaves the archive open, so the entries read
        // before it stay usable.
        EXPECT_TRUE(reader.IsOpen()) << c.what;
        EXPECT_NE(reader.FindItem("/sound/keep/a.snd"), nullptr) << c.what;
        EXPECT_EQ(reader.FindItem("/sound/f/b"), nullptr) << c.what;
        EXPECT_EQ(reader.Current(), reader.Root()->FirstChild) << c.what; // back at the mount
    }
}

// Only the tree's own counts end it: entries whose bytes lie outside the archive
// are kept, read as what the archive holds of them, and the tree goes on.
TEST_F(VlbFileTest, EntriesOutsideTheArchiveAreKeptAndTheTreeGoesOn) {
    ByteWriter w;
    ArchiveWriter::WriteHeader(w);
    w.SizedString("").U8(1).SizedString("f").U8(0).U32(3);
    // The size comes before the offset: one byte at 99999 lies past the end and reads as nothing,
    // while the huge size of the next entry, from offset 0, is cut to the whole archive.
    w.SizedString("far.snd").U32(1).U32(99999);
    w.SizedString("long.snd").U32(~0U).U32(0);
    w.SizedString("c.snd").U32(0).U32(0);
    w.U32(1).SizedString("after.snd").U32(2).U32(0);
    const auto bytes = w.Take();
    archive.Open(Write(bytes), "/sound", false);
    EXPECT_EQ(archive.LoadError(), "");
    EXPECT_EQ(OpenItemStream(*archive.FindItem("/sound/f/far.snd")).Size(), 0);
    EXPECT_EQ(OpenItemStream(*archive.FindItem("/sound/f/long.snd")).Size(), std::ssize(bytes));
    EXPECT_NE(archive.FindItem("/sound/f/c.snd"), nullptr);
    EXPECT_NE(archive.FindItem("/sound/after.snd"), nullptr);
}

TEST_F(VlbFileTest, DeeplyNestedTreeNeitherRecursesNorCrashes) {
    ByteWriter w;
    ArchiveWriter::WriteHeader(w);
    constexpr int kDepth = 100000;
    for (int i = 0; i < kDepth; ++i) {
        // Each record claims one subfolder, so the input runs out while the deepest folder still
        // waits for its child. One call per level would need 100000 nested frames.
        w.SizedString("d").U8(1);
    }
    archive.Open(Write(w.Take()), "/sound", false); // truncated at the deepest level
    EXPECT_NE(archive.LoadError(), "");
    EXPECT_NE(archive.Root()->FirstChild->FirstChild, nullptr);
}

TEST_F(VlbFileTest, FolderWalks) {
    auto* data = archive.ForceFolders("/sound/data");
    EXPECT_EQ(archive.ForceFolders("/sound//data/"), data); // empty pieces are skipped
    EXPECT_EQ(data->Parent->Name, "sound");
    EXPECT_NE(archive.ForceFolders("/sound/Data"), data);

    EXPECT_TRUE(archive.ChangeFolder("/sound"));
    EXPECT_TRUE(archive.ChangeFolder("data"));
    EXPECT_EQ(archive.Current(), data);
    // The second path matches two folders before it fails and must still not move the current one.
    // The last fails on its trailing slash alone, since ChangeFolder does not skip empty pieces as
    // ForceFolders does.
    for (const char* missing : {"/sound/none", "/sound/data/deeper", "nothing", "/sound/"}) {
        EXPECT_FALSE(archive.ChangeFolder(missing)) << missing;
        EXPECT_EQ(archive.Current(), data) << missing;
    }
    // Two steps lead from data to the root, and the third has to stay there.
    archive.FolderUp();
    archive.FolderUp();
    archive.FolderUp();
    EXPECT_EQ(archive.Current(), archive.Root());
    EXPECT_TRUE(archive.ChangeFolder("/"));
}

TEST_F(VlbFileTest, EntriesShareOneStreamThatClosesWithTheReader) {
    // A weak pointer watches the stream without owning it; a shared one would itself keep the
    // stream alive after the reader is gone.
    std::weak_ptr<TFileStreamEx> stream;
    {
        TVLBFile reader;
        reader.Open(Write(ArchiveWriter().AddFile("a.snd", "1").AddFile("b.snd", "2").Build()),
                    "/sound", false);
        const auto* a = reader.FindItem("/sound/a.snd");
        EXPECT_EQ(a->Stream, a->Next->Stream);
        stream = a->Stream;
        EXPECT_FALSE(stream.expired());
    }
    EXPECT_TRUE(stream.expired());
}

TEST_F(VlbFileTest, ItemStreamIsBoundedByTheArchive) {
    archive.Open(Write(ArchiveWriter().AddFile("a.snd", "abc").Build()), "/sound", false);
    const auto size = archive.FindItem("/sound/a.snd")->Stream->Size();
    // AddItem takes the offset before the size, the reverse of a file record, and adds to the
    // current folder, which Open left at the mount. Only 2 of the 100 bytes exist.
    archive.AddItem("tail.snd", size - 2, 100);
    EXPECT_EQ(OpenItemStream(*archive.FindItem("/sound/tail.snd")).Size(), 2);

    // Reading on goes to the archive's end, whatever size the entry states.
    EXPECT_EQ(OpenItemReadOn(*archive.FindItem("/sound/a.snd")).Size(),
              size - archive.FindItem("/sound/a.snd")->Offset);

    TVLBFile fresh; // items added without an archive have no stream
    fresh.AddItem("x", 0, 1);
    EXPECT_THROW(OpenItemStream(*fresh.CurrentFirstItem()), FormatError);
    EXPECT_THROW(OpenItemReadOn(*fresh.CurrentFirstItem()), FormatError);
}

} // namespace
} // namespace vorlane

/*
 * Checks the catalogue of sound banks over archives that each test writes to a temporary folder.
 * Scan hands the projects and sequences it finds to the loaders and reads the pack's nodes;
 * SelectBanks then takes the current location, works out which banks those nodes want, and asks
 * the loaders to relink, delete or load. The loaders here only record the calls as text, so the
 * tests compare whole call lists, order included. The location is shared state outside the
 * catalogue, set before a selection and reset after the test.
 */
#include "player/SoundBank.h"
#include "archive/VlbFile.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/ByteWriter.h"
#include "tools/writers/SoundPackWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane {
namespace {

// Plays the facade's part: records each call, and keeps a bank list in parallel
// with FLoaded the way the facade does.
class RecordingLoaders final : public SoundLoaders {
public:
    explicit RecordingLoaders(const TVLBFile& Archive) : archive(Archive) {}

    void LoadProject(std::string_view Path) override { Record("project", Path); }
    void LoadSequence(std::string_view Path) override { Record("sequence", Path); }
    void LoadBuiltInSequence() override { calls.push_back("built-in"); }
    // A new bank goes to the end, so its index is the number of banks before it, in step with
    // FLoaded.
    void LoadBank(std::string_view Path) override {
        calls.push_back("load " + std::string(Path));
        banks.emplace_back(Path);
    }
    // The entries above the deleted one move down by one, so deletions must run from the top for
    // the remaining indices to hold. The index must be that of a bank in the list.
    void DeleteBank(std::size_t Index) override {
        calls.push_back("delete " + std::to_string(Index));
        banks.erase(banks.begin() + static_cast<std::ptrdiff_t>(Index));
    }
    // Leaves the list alone, since a relinked bank keeps its place.
    void RelinkBank(std::size_t Index) override {
        calls.push_back("relink " + std::to_string(Index));
    }

    // Held by reference, so the archive has to outlive the recorder.
    const TVLBFile& archive;
    std::vector<std::string> calls;
    std::vector<std::string> banks;

private:
    // Notes whether the path resolves from the current folder, as the real loaders need.
    void Record(std::string_view kind, std::string_view Path) {
        calls.push_back(std::string(kind) + " " + std::string(Path) +
                        (archive.FindItem(Path) != nullptr ? "" : " (not found)"));
    }
};

// Copied into a vector of strings, so that a test can compare the names with a literal list.
std::vector<std::string> Names(const TRBankNode& node) {
    const auto names = node.BankNames();
    return {names.begin(), names.end()};
}

// An archive with a catalogue over it and the recorder in the facade's place.
struct Catalogue {
    // The archive is opened only after the recorder and the catalogue have been built over it, so
    // neither can read its contents while being built.
    explicit Catalogue(const std::string& Path) { archive.Open(Path, "/sound", false); }
    // The order of these members matters: they are built from the top down, and the recorder needs
    // the archive, the catalogue both.
    TVLBFile archive;
    RecordingLoaders loaders{archive};
    TRSoundBank bank{archive, loaders};

    // Returns the calls of this one selection, because the record is cleared first; those of Scan
    // or an earlier selection do not show.
    std::vector<std::string> Select(bool UnloadOthers) {
        loaders.calls.clear();
        bank.SelectBanks(UnloadOthers);
        // Both lists must have the same length after a selection, or an index from the catalogue
        // would mean another bank to the loaders.
        EXPECT_EQ(loaders.banks.size(), bank.FLoaded.size());
        return loaders.calls;
    }
};

class SoundBankTest : public ::testing::Test {
protected:
    std::string Write(const tools::ArchiveWriter& writer) {
        // Each archive gets a new name, sound1.vlb, sound2.vlb and so on, so a second one in the
        // same test does not overwrite the first.
        return temp.Write("sound" + std::to_string(++files) + ".vlb", writer.Build());
    }
    // Scanned, over an archive holding the pack and a bank file for each name in Banks.
    std::unique_ptr<Catalogue> WithPack(const tools::SoundPackRecipe& pack,
                                        const std::vector<std::string>& Banks = {}) {
        tools::ArchiveWriter writer;
        writer.AddFile("data/gamesnd_vorlane.sp0", tools::SoundPackFile(pack));
        // The content is a mere placeholder: the recorder does not read it, and what counts is
        // that the file exists. A name left out of Banks gives a bank that cannot be loaded.
        for (const auto& bank : Banks) {
            writer.AddFile("data/" + bank + ".sb0", "bank");
        }
        // Kept on the heap because its members refer to one another; moving the object would leave
        // those references at the old place.
        auto catalogue = std::make_unique<Catalogue>(Write(writer));
        catalogue->bank.Scan();
        return catalogue;
    }
    // Without this the last location set would carry over into the next test.
    void TearDown() override { SetLocation({}); }

    test::TempFolder temp;
    test::RecordingMessageBoxes boxes;
    int files = 0;
};

// Padding gives a least width only: zone 6 becomes z06 and node 11 becomes n011, while node 1234
// keeps its four digits and world 6 stays w6.
TEST(LocationKeyTest, PadsZoneAndNodeButNeverTheWorldAndNeverCuts) {
    const struct {
        LocationKey key;
        const char* text;
    } cases[] = {
        {{6, 6, 11}, "w6_z06_n011"},
        {{6, 6, 91}, "w6_z06_n091"},
        {{12, 123, 7}, "w12_z123_n007"},
        {{0, 0, 1234}, "w0_z00_n1234"},
        {{255, 255, 65535}, "w255_z255_n65535"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildLocationKey(c.key), c.text);
    }
    // Called without an argument, the key is that of the location set last.
    SetLocation({6, 6, 91});
    EXPECT_EQ(BuildLocationKey(), "w6_z06_n091");
    SetLocation({});
}

TEST_F(SoundBankTest, ScanLoadsProjectsThenSequencesThenTheBuiltInOne) {
    tools::ArchiveWriter writer;
    // Projects are the .snd files outside the folders, so notes.txt and data/other.snd bring no
    // call. Under sequence/ the ending does not matter, and the name is passed without its folder.
    // Within each kind the calls keep the archive's order, to_01 before odd.
    writer.AddFile("music.snd", "p")
        .AddFile("notes.txt", "x")
        .AddFile("VOICE.SND", "p")
        .AddFile("sequence/to_01.bin", "s")
        .AddFile("sequence/odd.snd", "s")
        .AddFile("data/other.snd", "p");
    Catalogue catalogue(Write(writer));
    catalogue.bank.Scan();
    // A name ending in capitals is taken for a project, but its lowered lookup
    // finds nothing, so the facade loads nothing for it.
    EXPECT_EQ(catalogue.loaders.calls,
              (std::vector<std::string>{"project music.snd", "project VOICE.SND (not found)",
                                        "sequence to_01.bin", "sequence odd.snd", "built-in"}));
    EXPECT_TRUE(catalogue.bank.FNodes.empty());
}

TEST_F(SoundBankTest, ScanWithoutArchiveLoadsOnlyTheBuiltInSequence) {
    Catalogue catalogue(temp.Path("missing.vlb"));
    catalogue.bank.Scan();
    EXPECT_EQ(catalogue.loaders.calls, std::vector<std::string>{"built-in"});
    EXPECT_EQ(catalogue.Select(true), std::vector<std::string>{});
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(SoundBankTest, ReadsNodesInBothHeaderForms) {
    for (const std::uint32_t format : {tools::kPackFormatShort, 0x00030000U}) {
        SCOPED_TRACE(format);
        // Both forms must give the same nodes in file order. The empty list of "common" is valid
        // and leaves PackError empty.
        const auto catalogue = WithPack({.format = format,
                                         .nodes = {{"w6_z06_n011", {"music_a", "amb"}},
                                                   {"common", {}},
                                                   {"w1_z01_n001", {"far"}}}});
        const auto& nodes = catalogue->bank.FNodes;
        ASSERT_EQ(nodes.size(), 3U);
        EXPECT_EQ(nodes[0]->FName, "w6_z06_n011");
        EXPECT_EQ(Names(*nodes[0]), (std::vector<std::string>{"music_a", "amb"}));
        EXPECT_TRUE(nodes[1]->BankNames().empty());
        EXPECT_EQ(Names(*nodes[2]), std::vector<std::string>{"far"});
        EXPECT_TRUE(catalogue->bank.PackError().empty());
    }
}

TEST_F(SoundBankTest, ZeroOrNegativeCountsReadNothing) {
    // The node count of the pack decides: at -1 or 0 the node is not read, though it is in the
    // file.
    EXPECT_TRUE(WithPack({.nodes = {{"a", {"x"}}}, .nodeCount = -1})->bank.FNodes.empty());
    EXPECT_TRUE(WithPack({.nodes = {{"a", {"x"}}}, .nodeCount = 0})->bank.FNodes.empty());
    // Here the counts belong to single nodes. With -5 and 0, a and b are kept with empty lists and
    // reading goes on, so c still gets its z.
    const auto catalogue = WithPack({.nodes = {{"a", {"x"}, -5}, {"b", {"y"}, 0}, {"c", {"z"}}}});
    const auto& nodes = catalogue->bank.FNodes;
    ASSERT_EQ(nodes.size(), 3U);
    EXPECT_TRUE(nodes[0]->BankNames().empty());
    EXPECT_TRUE(nodes[1]->BankNames().empty());
    EXPECT_EQ(Names(*nodes[2]), std::vector<std::string>{"z"});
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(SoundBankTest, DamagedPackKeepsTheNodesReadBeforeTheDamage) {
    // Three nodes, the third's bank list offset pointing outside the file.
    const tools::SoundPackRecipe pack{.nodes = {{"a", {"x"}}, {"b", {"y"}}, {"c", {"z"}}}};
    tools::ByteWriter patched;
    patched.Bytes(tools::SoundPackFile(pack));
    // A node's entry takes 80 bytes and has its list offset at byte 72, so 2 * 80 + 72 = 232 bytes
    // into the table is the offset of "c". The rest of the pack stays as written.
    patched.PatchU32(tools::SoundPackNodeTableOffset(pack) + 2 * 80 + 72, 0x7FFF0000);
    tools::ArchiveWriter writer;
    // Only y has a bank file. Of the nodes kept, a wants x, which is missing, and b wants y, so
    // the selection below makes a single load.
    writer.AddFile("data/gamesnd_vorlane.sp0", patched.Take()).AddFile("data/y.sb0", "bank");
    Catalogue catalogue(Write(writer));
    catalogue.bank.Scan();
    ASSERT_EQ(catalogue.bank.FNodes.size(), 2U);
    EXPECT_EQ(catalogue.bank.FNodes[1]->FName, "b");
    EXPECT_NE(catalogue.bank.PackError().find("outside the archive"), std::string::npos)
        << catalogue.bank.PackError();
    // The damage is told in two places: as the pack's own error and in the catalogue's list, where
    // the path of the pack is named.
    ASSERT_EQ(catalogue.bank.Errors().size(), 1U);
    EXPECT_NE(catalogue.bank.Errors()[0].find("\"/sound/data/gamesnd_vorlane.sp0\""),
              std::string::npos);
    EXPECT_TRUE(boxes.Shown.empty()); // the front end shows the errors
    // The nodes read are used.
    EXPECT_EQ(catalogue.Select(true), std::vector<std::string>{"load /sound/data/y.sb0"});

    // More nodes or bank names claimed than the file holds: the whole nodes stay.
    EXPECT_EQ(WithPack({.nodes = {{"a", {"x"}}}, .nodeCount = 1000000})->bank.FNodes.size(), 1U);
    // The node b claims more names than the file holds and is dropped whole, not kept with the one
    // name it has; a, read before it, stays.
    const auto names = WithPack({.nodes = {{"a", {"x"}}, {"b", {"y"}, 1000000}}});
    EXPECT_EQ(names->bank.FNodes.size(), 1U);
    EXPECT_FALSE(names->bank.PackError().empty());

    // A pack of three bytes yields no nodes but still an error, unlike an archive without a pack.
    tools::ArchiveWriter cut;
    cut.AddFile("data/gamesnd_vorlane.sp0", "cut");
    Catalogue shortPack(Write(cut));
    shortPack.bank.Scan();
    EXPECT_TRUE(shortPack.bank.FNodes.empty());
    EXPECT_FALSE(shortPack.bank.PackError().empty());
}

TEST_F(SoundBankTest, SelectsTheExactKeyAndEveryNameNotBeginningWithW) {
    // The capital W6_Z06_N011 is not the exact key, nor does it count as a common name, so its
    // bank stays out. An empty name does not begin with w and is selected. The last node repeats
    // banks already wanted, once as HERE, and adds nothing.
    const auto catalogue = WithPack({.nodes = {{"w6_z06_n011", {"here"}},
                                               {"W6_Z06_N011", {"capital"}},
                                               {"w6_z06_n091", {"later"}},
                                               {"7common", {"digit"}},
                                               {"_common", {"underscore"}},
                                               {"", {"empty"}},
                                               {"other", {"HERE", "digit", "here"}}}},
                                    {"here", "capital", "later", "digit", "underscore", "empty"});
    SetLocation({6, 6, 11});
    // Duplicates, also in another letter case, load once.
    EXPECT_EQ(catalogue->Select(true),
              (std::vector<std::string>{"load /sound/data/here.sb0", "load /sound/data/digit.sb0",
                                        "load /sound/data/underscore.sb0",
                                        "load /sound/data/empty.sb0"}));
    EXPECT_EQ(catalogue->bank.FLoaded,
              (std::vector<std::string>{"here", "digit", "underscore", "empty"}));
    SetLocation({6, 6, 91});
    // At node 91 the bank "here" is still wanted, now through the node "other", so index 0 is
    // relinked too. Relinking goes from the last index to the first, and only then is the new bank
    // loaded.
    EXPECT_EQ(catalogue->Select(false),
              (std::vector<std::string>{"relink 3", "relink 2", "relink 1", "relink 0",
                                        "load /sound/data/later.sb0"}));
}

// Many nodes may name one list (the file stores it once): it is read and kept
// once, and its banks are wanted once, however many nodes name it.
TEST_F(SoundBankTest, NodesNamingOneListShareIt) {
    // With listOf = 0 a node points at the list of the first node instead of having its own; a
    // bankCount of 2 makes it use only the first two names.
    const auto catalogue = WithPack({.nodes = {{"common", {"a", "b", "c"}},
                                               {.name = "other", .listOf = 0},
                                               {.name = "w6_z06_n011", .bankCount = 2, .listOf = 0},
                                               {"last", {"c", "d"}}}},
                                    {"a", "b", "c", "d"});
    const auto& nodes = catalogue->bank.FNodes;
    ASSERT_EQ(nodes.size(), 4U);
    EXPECT_EQ(Names(*nodes[1]), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Names(*nodes[2]), (std::vector<std::string>{"a", "b"}));
    // The list itself is compared, not the names seen through it: the third node shows two of the
    // three names and yet shares the list.
    EXPECT_EQ(nodes[1]->SharedList(), nodes[0]->SharedList());
    EXPECT_EQ(nodes[2]->SharedList(), nodes[0]->SharedList());
    EXPECT_NE(nodes[3]->SharedList(), nodes[0]->SharedList());
    SetLocation({6, 6, 11});
    // All four nodes are selected, and c, wanted through both lists, is loaded once.
    EXPECT_EQ(catalogue->Select(true),
              (std::vector<std::string>{"load /sound/data/a.sb0", "load /sound/data/b.sb0",
                                        "load /sound/data/c.sb0", "load /sound/data/d.sb0"}));
}

TEST_F(SoundBankTest, UnloadsFromTheTopAndRelinksBeforeLoading) {
    const auto catalogue = WithPack(
        {.nodes = {{"w1_z01_n001", {"a", "b", "c", "d"}}, {"w1_z01_n002", {"b", "d", "e"}}}},
        {"a", "b", "c", "d", "e"});
    SetLocation({1, 1, 1});
    catalogue->Select(true);
    // Without unloading, what is no longer wanted stays and is not relinked.
    SetLocation({1, 1, 2});
    // Wanted are b, d and e; loaded are a, b, c, d at 0 to 3. So 3 and 1 are relinked, 2 and 0 are
    // passed over, and e is loaded at 4.
    EXPECT_EQ(catalogue->Select(false),
              (std::vector<std::string>{"relink 3", "relink 1", "load /sound/data/e.sb0"}));
    EXPECT_EQ(catalogue->bank.FLoaded, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // From the top: e and d are relinked, c is deleted at 2, b is relinked at 1 and a is deleted
    // at 0. Deleting c moves only entries already dealt with, so 1 still means b.
    EXPECT_EQ(catalogue->Select(true), (std::vector<std::string>{"relink 4", "relink 3", "delete 2",
                                                                 "relink 1", "delete 0"}));
    EXPECT_EQ(catalogue->bank.FLoaded, (std::vector<std::string>{"b", "d", "e"}));
    // The recorder erased by index alone, so equal contents show that each index meant the same
    // bank on both sides.
    EXPECT_EQ(
        catalogue->loaders.banks,
        (std::vector<std::string>{"/sound/data/b.sb0", "/sound/data/d.sb0", "/sound/data/e.sb0"}));
}

TEST_F(SoundBankTest, MissingBankIsSkippedAndTriedAgainLater) {
    // The bank without a file is left out of FLoaded as well, which is why the next selection
    // wants it anew.
    const auto catalogue = WithPack({.nodes = {{"common", {"gone", "here"}}}}, {"here"});
    EXPECT_EQ(catalogue->Select(true), std::vector<std::string>{"load /sound/data/here.sb0"});
    EXPECT_EQ(catalogue->bank.FLoaded, std::vector<std::string>{"here"});
    // Mounting a second archive into the reader adds the missing file.
    tools::ArchiveWriter later;
    later.AddFile("data/gone.sb0", "bank");
    catalogue->archive.Open(Write(later), "/sound", false);
    EXPECT_EQ(catalogue->Select(true),
              (std::vector<std::string>{"relink 0", "load /sound/data/gone.sb0"}));
    // In order of loading, not of the node's list, where "gone" comes first.
    EXPECT_EQ(catalogue->bank.FLoaded, (std::vector<std::string>{"here", "gone"}));
}

TEST_F(SoundBankTest, WithoutAPackOnlyUnloadingChangesAnything) {
    Catalogue catalogue(Write(tools::ArchiveWriter{}));
    catalogue.bank.Scan();
    // Filled by hand, as no node is there to have banks loaded. Both lists need the same entries,
    // or the deletions would name indices the recorder does not have.
    catalogue.bank.FLoaded = {"a", "b"};
    catalogue.loaders.banks = {"a", "b"};
    // No bank is wanted here: without unloading the two stay and are not relinked, and with it
    // both go, the upper one first.
    EXPECT_EQ(catalogue.Select(false), std::vector<std::string>{});
    EXPECT_EQ(catalogue.Select(true), (std::vector<std::string>{"delete 1", "delete 0"}));
}

} // namespace
} // namespace vorlane

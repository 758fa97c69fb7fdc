// Writes the seed corpora of the fuzz targets: make_fuzz_seeds OUT_FOLDER writes
// one folder per target (archive, tree, object_stream, bank, sound_pack,
// sample_sources, ini), built by the format writers: the small demo soundtrack's
// files and the fixture archives (tools/writers/FixtureArchives.h).
#include "archive/BufferedStream.h"
#include "archive/VlbFile.h"
#include "audio/SoundGroupFile.h"
#include "tools/demo/DemoSoundtrack.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/FixtureArchives.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vorlane;
using namespace vorlane::tools;
using Bytes = std::vector<std::byte>;

// Builds archives in memory and takes them apart again, so that the separate readers get realistic
// inputs. WriteSeeds drives it: an archive goes to a scratch file, AddFilesOf opens that by name,
// walks its folders and hands the files to SeedFolder, which stores them under target/name. Whole
// fixture archives and a few hand-written ini texts are added directly. The scratch file is
// removed after the walk, so it doesn't stay in the output.
class SeedFolder {
public:
    explicit SeedFolder(std::filesystem::path root) : root_(std::move(root)) {}

    void Add(const std::string& target, const std::string& name, const Bytes& bytes) const {
        Write(root_ / target / name, bytes);
    }
    void Add(const std::string& target, const std::string& name, std::string_view text) const {
        // The converted argument is Bytes, so this picks the overload above and doesn't recurse.
        Add(target, name, BytesOf(text));
    }
    // A file of the root folder, for readers that open files by name.
    std::string Scratch(const std::string& name, const Bytes& bytes) const {
        Write(root_ / name, bytes);
        return (root_ / name).string();
    }

private:
    static void Write(const std::filesystem::path& path, const Bytes& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }

    std::filesystem::path root_;
};

// The bank's tables without its sample data: the bank readers never look past them.
Bytes BankTables(const TVLBFile& archive, const TVLBItem& entry) {
    TRSoundGroupFile bank(archive, nullptr);
    bank.FEntry = &entry;
    auto window = OpenItemStream(entry);
    BufferedStream stream(window);
    bank.LoadFromStream(stream);
    // Parsing has moved the first stream on, and the tables must be copied from the first byte, so
    // the entry is opened a second time.
    auto whole = OpenItemStream(entry);
    // Cut at the end of the entry: a data start of 5000 in an entry of 3000 bytes gives 3000, so
    // ReadExact isn't asked for more than there is.
    Bytes tables(std::min<std::size_t>(bank.FDataStart, static_cast<std::size_t>(entry.Size)));
    ReadExact(whole, tables);
    return tables;
}

Bytes Contents(const TVLBItem& entry) {
    auto stream = OpenItemStream(entry);
    Bytes bytes(static_cast<std::size_t>(entry.Size));
    ReadExact(stream, bytes);
    return bytes;
}

// Each file of the archive to the target that reads its kind, and its tree with
// empty files to the tree target.
void AddFilesOf(const SeedFolder& seeds, const std::string& archivePath, const std::string& tag) {
    TVLBFile archive;
    archive.Open(archivePath, "/", false);
    ArchiveWriter tree;
    std::vector<std::pair<const TVLBFolder*, std::string>> pending{{archive.Root(), ""}};
    while (!pending.empty()) {
        // A copy, not a reference: pop_back destroys the element, and both parts are used after
        // it. Taking from the back makes the walk depth-first without recursion, so deep nesting
        // costs no call stack.
        const auto [folder, path] = pending.back();
        pending.pop_back();
        for (const auto* child = folder->FirstChild; child != nullptr; child = child->Next) {
            pending.emplace_back(child, path + child->Name + "/");
        }
        for (const auto* item = folder->FirstItem; item != nullptr; item = item->Next) {
            // The empty body keeps the tree seed small: names and folders matter there, not
            // contents.
            tree.AddFile(path + item->Name, Bytes{});
            const auto name = tag + "-" + item->Name;
            if (item->Name.ends_with(".sb0")) {
                seeds.Add("bank", name, BankTables(archive, *item));
                seeds.Add("sample_sources", name, BankTables(archive, *item));
            } else if (item->Name.ends_with(".sp0")) {
                seeds.Add("sound_pack", name, Contents(*item));
            } else if (item->Size < std::int64_t{256} * 1024) { // projects and sequences
                // Larger files that are neither banks nor packs get no seed of their own, but
                // their names are already in the tree.
                seeds.Add("object_stream", name, Contents(*item));
            }
        }
    }
    seeds.Add("tree", tag, tree.Build());
}

void WriteSeeds(const SeedFolder& seeds) {
    const auto demoPath = seeds.Scratch("demo-small.vlb", BuildDemoArchive(DemoSize::Small));
    AddFilesOf(seeds, demoPath, "demo");
    // The archive opened on this file is local to AddFilesOf and gone by now, so the file can be
    // deleted.
    std::filesystem::remove(demoPath);

    for (const auto& [name, bytes] : FixtureArchives()) {
        seeds.Add("archive", name, bytes);
        seeds.Add("tree", name, bytes);
    }
    for (const auto& [name, bytes] : {NamedArchive{"small", SmallSoundtrackArchive()},
                                      NamedArchive{"damaged-family", DamagedFamilyArchive()}}) {
        const auto path = seeds.Scratch(name + ".vlb", bytes);
        AddFilesOf(seeds, path, name);
        std::filesystem::remove(path);
    }
    seeds.Add("sample_sources", "every-kind", EveryItemKindBank().Build());

    // The doubled backslash puts a backslash and a t into the file, not a tab character.
    seeds.Add("ini", "track-list",
              "[Tracks]\n12=My theme\n3=\" padded \"\n40=\"tab\\there\"\n[ItemIndex]\n0=5\n5=0\n");
    seeds.Add("ini", "source", "; remembered folder\r\n[config]\r\nsource=/home/user/game/\r\n");
    // Repeats a key within a section and the section itself in another case, then adds a header
    // without its closing bracket and a line that is only an equals sign.
    seeds.Add("ini", "duplicates",
              "[Tracks]\n1=a\n1=b\nONE=c\n[tracks]\n1=d\n#x=y\n[ItemIndex\n=\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds OUT_FOLDER\n";
        return 2;
    }
    try {
        WriteSeeds(SeedFolder(argv[1]));
    } catch (const std::exception& error) {
        std::cerr << "make_fuzz_seeds: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

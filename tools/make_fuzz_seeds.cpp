// Writes the seed corpora of the fuzz targets: make_fuzz_seeds OUT_FOLDER writes
// one folder per target (archive, tree, object_stream, bank, sound_pack,
// sample_sources, ini), built by the format writers: the small demo soundtrack's
// files, a small soundtrack of every item kind, and the crafted shapes at small
// sizes.
#include "archive/BufferedStream.h"
#include "archive/VlbFile.h"
#include "audio/SoundGroupFile.h"
#include "tools/demo/DemoSoundtrack.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/BankWriter.h"
#include "tools/writers/CraftedArchives.h"
#include "tools/writers/ImaAdpcmEncoder.h"
#include "tools/writers/ObjectStreamWriter.h"
#include "tools/writers/OggVorbisEncoder.h"
#include "tools/writers/SoundPackWriter.h"
#include "tools/writers/WavWriter.h"

#include <cmath>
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

class SeedFolder {
public:
    explicit SeedFolder(std::filesystem::path root) : root_(std::move(root)) {}

    void Add(const std::string& target, const std::string& name, const Bytes& bytes) const {
        Write(root_ / target / name, bytes);
    }
    void Add(const std::string& target, const std::string& name, std::string_view text) const {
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

std::vector<std::int16_t> Tone(std::size_t samples) {
    std::vector<std::int16_t> tone(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        tone[i] = static_cast<std::int16_t>(6000.0 * std::sin(0.07 * static_cast<double>(i)));
    }
    return tone;
}

// A bank of one record of each encoding and width, a silence and the three group kinds.
BankWriter EveryItemKind() {
    const auto mono = Tone(800);
    const auto stereo = Tone(1600);
    std::vector<float> floats(800);
    for (std::size_t i = 0; i < floats.size(); ++i) {
        floats[i] = static_cast<float>(mono[i]) / 32768.0F;
    }
    Bytes eightBit;
    for (const auto sample : mono) {
        eightBit.push_back(static_cast<std::byte>((sample >> 8) + 128));
    }
    BankWriter bank;
    const auto pcm = bank.Sample({.name = "pcm16"}, Pcm16Bytes(mono));
    const auto pcm8 =
        bank.Sample({.name = "pcm8", .sampleRate = 22050, .bitsPerSample = 8}, eightBit);
    const auto wide =
        bank.Sample({.name = "stereo", .sampleRate = 48000, .channels = 2}, Pcm16Bytes(stereo));
    const auto ima = bank.Sample({.name = "ima", .encoding = 3}, EncodeImaAdpcm(mono, 1));
    const auto imaStereo =
        bank.Sample({.name = "ima2", .encoding = 3, .channels = 2}, EncodeImaAdpcm(stereo, 2));
    const auto ogg = bank.Sample({.name = "ogg", .encoding = 4}, EncodeOggVorbis(floats, 1, 44100));
    bank.SampleRecord({.name = "missing.SS0", .encoding = 4, .dataSize = 100});
    const auto silence = bank.Silence(1);
    const auto seq = bank.Seq({pcm, silence, pcm8}, 1);
    const auto random = bank.Random({wide, ima, seq});
    const auto multiple = bank.Multiple({imaStereo, ogg});
    std::uint16_t id = 1;
    for (const auto item : {pcm, seq, random, multiple, ogg}) {
        bank.Header(id++, 7, item);
    }
    return bank;
}

SoundSpec TrackSound(std::string name, std::uint16_t id) {
    return {.name = std::move(name),
            .soundId = id,
            .projectId = 7,
            .values = {.volume = Range(-6, 0), .fadeIn = F32(0.01F), .loopCount = S32(1)},
            .settings = {{.world = 6, .zone = 6, .node = 11, .values = {.loopCount = S32(0)}}}};
}

// A soundtrack that touches every loader: a project, a sequence of three
// families, a bank of every item kind and a sound pack.
ArchiveWriter SmallSoundtrack() {
    ProjectSpec project{.sounds = {TrackSound("HN_Menu", 1), TrackSound("Extra", 2)}};
    SequenceSpec sequence{
        .name = "TO_Plains",
        .volume = F32(-3),
        .loopCount = S32(1),
        .timeScale = Range(0.5F, 1.0F),
        .sounds = {TrackSound("a", 3), TrackSound("b", 4), TrackSound("c", 5)},
        .families = {
            {.name = "PAD", .members = {"a"}, .startDelay = F32(0.1F)},
            {.name = "Long",
             .members = {"b", "c", "b"},
             .mode = 0,
             .soundDelay = SequenceOf({F32(0.05F), Range(0, 0.1F)})},
            {.name = "Shuffle", .members = {"c", "a"}, .mode = 2, .cycleDelay = F32(0.2F)}}};
    ArchiveWriter files;
    files.AddFile("music.snd", ProjectFile(project))
        .AddFile("sequence/to_plains.bin", SequenceFile(sequence))
        .AddFile("data/music.sb0", EveryItemKind().Build())
        .AddFile("data/gamesnd_vorlane.sp0",
                 SoundPackFile({.nodes = {{"w6_z06_n011", {"music"}},
                                          {"w6_z06_n091", {"music", "gone"}},
                                          {"common", {"MUSIC"}}}}));
    return files;
}

// The bank's tables without its sample data: the bank readers never look past them.
Bytes BankTables(const TVLBFile& archive, const TVLBItem& entry) {
    TRSoundGroupFile bank(archive, nullptr);
    bank.FEntry = &entry;
    auto window = OpenItemStream(entry);
    BufferedStream stream(window);
    bank.LoadFromStream(stream);
    auto whole = OpenItemStream(entry);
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
        const auto [folder, path] = pending.back();
        pending.pop_back();
        for (const auto* child = folder->FirstChild; child != nullptr; child = child->Next) {
            pending.emplace_back(child, path + child->Name + "/");
        }
        for (const auto* item = folder->FirstItem; item != nullptr; item = item->Next) {
            tree.AddFile(path + item->Name, Bytes{});
            const auto name = tag + "-" + item->Name;
            if (item->Name.ends_with(".sb0")) {
                seeds.Add("bank", name, BankTables(archive, *item));
                seeds.Add("sample_sources", name, BankTables(archive, *item));
            } else if (item->Name.ends_with(".sp0")) {
                seeds.Add("sound_pack", name, Contents(*item));
            } else if (item->Size < std::int64_t{256} * 1024) { // projects and sequences
                seeds.Add("object_stream", name, Contents(*item));
            }
        }
    }
    seeds.Add("tree", tag, tree.Build());
}

void WriteSeeds(const SeedFolder& seeds) {
    const auto demoPath = seeds.Scratch("demo-small.vlb", BuildDemoArchive(DemoSize::Small));
    AddFilesOf(seeds, demoPath, "demo");
    std::filesystem::remove(demoPath);

    const auto small = SmallSoundtrack().Build();
    seeds.Add("archive", "small", small);
    const auto smallPath = seeds.Scratch("small.vlb", small);
    AddFilesOf(seeds, smallPath, "small");
    std::filesystem::remove(smallPath);
    seeds.Add("sample_sources", "every-kind", EveryItemKind().Build());

    const std::vector<std::pair<std::string, Bytes>> crafted{
        {"nested-folders", NestedFoldersArchive(200)},
        {"silence-bank", SilenceBankArchive(20)},
        {"shared-bank-list", SharedBankListArchive(20, 20)},
        {"wide-family", WideFamilyArchive(200, 20)},
        {"shared-ids", SharedIdsArchive(20, 20)},
    };
    for (const auto& [name, bytes] : crafted) {
        seeds.Add("archive", name, bytes);
        seeds.Add("tree", name, bytes);
    }

    seeds.Add("ini", "track-list",
              "[Tracks]\n12=My theme\n3=\" padded \"\n40=\"tab\\there\"\n[ItemIndex]\n0=5\n5=0\n");
    seeds.Add("ini", "source", "; remembered folder\r\n[config]\r\nsource=/home/user/game/\r\n");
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

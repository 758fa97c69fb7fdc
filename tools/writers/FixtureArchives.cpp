/*
 * Builds small archives in memory from the recipe writers, as shared test input.
 * SmallSoundtrackArchive and FamiliesArchive fill recipes, turn them into file bytes and add those
 * to an ArchiveWriter under soundtrack paths. Sounds and bank records are matched by sound id and
 * project id, so an id changed in a recipe must change in the matching Header call too.
 * FixtureArchives gathers the results and the crafted shapes under short names.
 */
#include "tools/writers/FixtureArchives.h"

#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/CraftedArchives.h"
#include "tools/writers/ImaAdpcmEncoder.h"
#include "tools/writers/ObjectStreamWriter.h"
#include "tools/writers/OggVorbisEncoder.h"
#include "tools/writers/SoundPackWriter.h"
#include "tools/writers/WavWriter.h"

#include <cmath>
#include <cstdint>

namespace vorlane::tools {
namespace {

// The phase moves 0.07 radians a sample, about 90 samples a cycle, and the peak of 6000 stays well
// inside 16 bits. The samples depend on the index alone, so repeated calls agree.
std::vector<std::int16_t> Tone(std::size_t samples) {
    std::vector<std::int16_t> tone(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        tone[i] = static_cast<std::int16_t>(6000.0 * std::sin(0.07 * static_cast<double>(i)));
    }
    return tone;
}

// The sound's own values store a loop count of 1, but its one setting, for world 6, zone 6, node
// 11, stores 0. That location is the node w6_z06_n011 in SmallSoundtrackArchive's pack.
SoundRecipe TrackSound(std::string name, std::uint16_t id) {
    return {.name = std::move(name),
            .soundId = id,
            .projectId = 7,
            .values = {.volume = Range(-6, 0), .fadeIn = F32(0.01F), .loopCount = S32(1)},
            .settings = {{.world = 6, .zone = 6, .node = 11, .values = {.loopCount = S32(0)}}}};
}

} // namespace

// Items are added bottom up, because a group is built from the values its members' calls returned:
// seq must exist before random can hold it.
BankWriter EveryItemKindBank() {
    const auto mono = Tone(800);
    const auto stereo = Tone(1600);
    std::vector<float> floats(800);
    for (std::size_t i = 0; i < floats.size(); ++i) {
        floats[i] = static_cast<float>(mono[i]) / 32768.0F;
    }
    std::vector<std::byte> eightBit;
    eightBit.reserve(mono.size());
    for (const auto sample : mono) {
        // 8-bit PCM is unsigned with 128 as silence, so the high byte is moved up: 6000 gives 23
        // and is stored as 151, -6000 gives -24 and is stored as 104.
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
    // States a size of 100 but is given no sample bytes. The result is dropped, so no group or
    // header here refers to it.
    bank.SampleRecord({.name = "missing.SS0", .encoding = 4, .dataSize = 100});
    const auto silence = bank.Silence(1);
    const auto seq = bank.Seq({pcm, silence, pcm8}, 1);
    const auto random = bank.Random({wide, ima, seq});
    const auto multiple = bank.Multiple({imaStereo, ogg});
    std::uint16_t id = 1;
    // Ids follow the list order, so sound 3 gets the random group and sound 5 the ogg record.
    // SmallSoundtrackArchive counts on ids 1 to 5 for HN_Menu, Extra, a, b and c.
    for (const auto item : {pcm, seq, random, multiple, ogg}) {
        bank.Header(id++, 7, item);
    }
    return bank;
}

std::vector<std::byte> SmallSoundtrackArchive() {
    ProjectRecipe project{.sounds = {TrackSound("HN_Menu", 1), TrackSound("Extra", 2)}};
    SequenceRecipe sequence{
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
    // The pack names a bank by its file name without folder or extension: music means
    // data/music.sb0, MUSIC differs from it in case, and gone has no file in this archive.
    files.AddFile("music.snd", ProjectFile(project))
        .AddFile("sequence/to_plains.bin", SequenceFile(sequence))
        .AddFile("data/music.sb0", EveryItemKindBank().Build())
        .AddFile("data/gamesnd_vorlane.sp0",
                 SoundPackFile({.nodes = {{"w6_z06_n011", {"music"}},
                                          {"w6_z06_n091", {"music", "gone"}},
                                          {"common", {"MUSIC"}}}}));
    return files.Build();
}

namespace {

std::vector<std::byte> FamiliesArchive(bool withDamagedRecord) {
    // A record per sound: a record plays for one sound at a time.
    BankWriter bank;
    SequenceRecipe sequence{.name = "TO_1", .volume = F32(0), .loopCount = S32(-1)};
    for (std::uint16_t id = 1; id <= 5; ++id) {
        const auto name = "s" + std::to_string(id);
        sequence.sounds.push_back({.name = name,
                                   .soundId = id,
                                   .projectId = 7,
                                   .values = {.volume = F32(0), .loopCount = S32(0)}});
        bank.Header(id, 7, bank.Sample({.name = name}, Pcm16Bytes(Tone(4410))));
    }
    sequence.families = {
        {.name = "PAD", .members = {"s1"}, .loopCount = S32(-1)},
        {.name = "Long", .members = {"s2", "s3", "s2"}, .mode = 0, .loopCount = S32(-1)},
        {.name = "Shuffle", .members = {"s4", "s5"}, .mode = 2, .loopCount = S32(-1)}};
    if (withDamagedRecord) {
        // Added last, so the sequence bytes ahead of it differ from the undamaged ones only in the
        // family count. The class name replaces the FamilyClassName default, while the fields
        // after it keep the usual layout.
        sequence.families.push_back(
            {.name = "Broken", .members = {"s5"}, .mode = 1, .className = "snd::Family"});
    }
    ArchiveWriter files;
    files.AddFile("sequence/to_1.bin", SequenceFile(sequence))
        .AddFile("data/music.sb0", bank.Build())
        .AddFile("data/gamesnd_vorlane.sp0",
                 SoundPackFile({.nodes = {{"w6_z06_n011", {"music"}}}}));
    return files.Build();
}

} // namespace

std::vector<std::byte> DamagedFamilyArchive() {
    return FamiliesArchive(true);
}

std::vector<std::byte> UndamagedFamilyArchive() {
    return FamiliesArchive(false);
}

std::vector<NamedArchive> FixtureArchives() {
    std::vector<NamedArchive> archives;
    archives.push_back({"small", SmallSoundtrackArchive()});
    archives.push_back({"damaged-family", DamagedFamilyArchive()});
    archives.push_back({"nested-folders", NestedFoldersArchive(200)});
    archives.push_back({"silence-bank", SilenceBankArchive(20)});
    archives.push_back({"shared-bank-list", SharedBankListArchive(20, 20)});
    archives.push_back({"wide-family", WideFamilyArchive(200, 20)});
    archives.push_back({"shared-ids", SharedIdsArchive(20, 20)});
    return archives;
}

} // namespace vorlane::tools

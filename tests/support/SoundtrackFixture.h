#pragma once

#include "archive/TextHelpers.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/BankWriter.h"
#include "tools/writers/ObjectStreamWriter.h"
#include "tools/writers/SoundPackWriter.h"

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vorlane::test {

// A small soundtrack archive: one project file, sequence files, one bank
// "music" of mono 44.1 kHz records, and a sound pack that lists the bank for
// the player's first location (w6_z06_n011).
struct SoundtrackArchive {
    std::vector<tools::SoundRecipe> projectSounds; // "music.snd"
    std::vector<tools::SequenceRecipe> sequences;  // "sequence/<name>.bin"
    tools::BankWriter bank;
    std::vector<std::string> packBanks{"music"}; // listed for w6_z06_n011
    // Further files, stored first.
    std::vector<std::pair<std::string, std::vector<std::byte>>> extra;
    // Further files whose records state another size or offset, stored next.
    std::vector<std::tuple<std::string, std::vector<std::byte>, tools::RecordedEntry>> misrecorded;

    // A record of constant samples; returns its item index.
    std::uint32_t Constant(std::size_t frames, std::int16_t value) {
        const std::vector<std::int16_t> samples(frames, value);
        std::vector<std::byte> bytes(2 * frames);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return bank.Sample({.name = "r" + std::to_string(records++)}, bytes);
    }

    std::vector<std::byte> Build() {
        tools::ArchiveWriter files;
        for (const auto& [path, bytes] : extra) {
            files.AddFile(path, bytes);
        }
        for (const auto& [path, bytes, recorded] : misrecorded) {
            files.AddFile(path, bytes, recorded);
        }
        if (!projectSounds.empty()) {
            files.AddFile("music.snd", tools::ProjectFile({.sounds = projectSounds}));
        }
        for (const auto& sequence : sequences) {
            // Stored in lower case, as the archive's lookups expect.
            files.AddFile("sequence/" + LowerAscii(sequence.name) + ".bin",
                          tools::SequenceFile(sequence));
        }
        files.AddFile("data/music.sb0", bank.Build());
        files.AddFile("data/gamesnd_vorlane.sp0",
                      tools::SoundPackFile({.nodes = {{"w6_z06_n011", packBanks}}}));
        return files.Build();
    }
    std::string Write(const TempFolder& folder, std::string_view name = "sound.vlb") {
        return folder.Write(name, Build());
    }

    int records = 0;
};

// A sound of project 7 that plays its item once at full level.
inline tools::SoundRecipe OnceSound(std::string name, std::uint16_t id) {
    return {.name = std::move(name),
            .soundId = id,
            .projectId = 7,
            .values = {.volume = tools::F32(0), .loopCount = tools::S32(0)}};
}

// A sequence playing one member sound once (a pad family of one member).
inline tools::SequenceRecipe OnceSequence(const std::string& name, std::uint16_t soundId) {
    return {.name = name,
            .volume = tools::F32(0),
            .loopCount = tools::S32(0),
            .timeScale = tools::F32(1),
            .sounds = {OnceSound(name + "_m", soundId)},
            .families = {{.name = "f",
                          .members = {name + "_m"},
                          .mode = 0,
                          .volume = tools::F32(0),
                          .loopCount = tools::S32(0),
                          .startDelay = tools::F32(0),
                          .soundDelay = tools::F32(0),
                          .cycleDelay = tools::F32(0)}}};
}

// The same, repeating without end: sequence and family loop for ever.
inline tools::SequenceRecipe EndlessSequence(const std::string& name, std::uint16_t soundId) {
    auto sequence = OnceSequence(name, soundId);
    sequence.loopCount = tools::S32(-1);
    sequence.families[0].loopCount = tools::S32(-1);
    return sequence;
}

} // namespace vorlane::test

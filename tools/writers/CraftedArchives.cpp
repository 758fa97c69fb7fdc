/*
 * Builds complete archives in memory whose shape grows with the caller's counts, such as folder
 * depth, silence records or members of a family. Most functions fill a recipe or a bank, turn it
 * into file bytes and add these to an archive writer under fixed paths; the nested folders are
 * written byte by byte instead. A bank must have its items and headers before WithBank, which
 * serializes it, lists it for the start node and returns the finished archive.
 */
#include "tools/writers/CraftedArchives.h"

#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/BankWriter.h"
#include "tools/writers/ObjectStreamWriter.h"
#include "tools/writers/SoundPackWriter.h"

#include <string>

namespace vorlane::tools {
namespace {

constexpr auto kPackPath = "data/gamesnd_vorlane.sp0";
constexpr auto kStartNode = "w6_z06_n011";

// The archive's files with one bank listed for the start location.
std::vector<std::byte> WithBank(ArchiveWriter& Files, const BankWriter& Bank) {
    // The node below lists this bank as "crafted", the file name without folder and extension, so
    // the two must change together.
    Files.AddFile("data/crafted.sb0", Bank.Build());
    Files.AddFile(kPackPath, SoundPackFile({.nodes = {{kStartNode, {"crafted"}}}}));
    return Files.Build();
}

std::string Numbered(std::string_view Prefix, std::size_t Number) {
    return std::string(Prefix) + std::to_string(Number);
}

} // namespace

// Written by hand: the archive writer's folders nest as deep as the archive.
std::vector<std::byte> NestedFoldersArchive(std::size_t Depth) {
    ByteWriter out;
    ArchiveWriter::WriteHeader(out);
    out.SizedString("").U8(Depth > 0 ? 1 : 0); // the anonymous root record
    for (std::size_t level = 1; level <= Depth; ++level) {
        out.SizedString("d").U8(level < Depth ? 1 : 0);
    }
    // A folder's file count follows its subfolders, so these counts close the records from the
    // innermost outwards. Depth 2 writes folder counts 1, 1, 0 and then three zeros.
    for (std::size_t level = 0; level <= Depth; ++level) {
        out.U32(0); // no files
    }
    return out.Take();
}

std::vector<std::byte> SilenceBankArchive(std::uint32_t Records) {
    BankWriter bank;
    for (std::uint32_t i = 0; i < Records; ++i) {
        bank.Silence(1);
    }
    bank.Header(1, 1, 0);
    ArchiveWriter files;
    return WithBank(files, bank);
}

std::vector<std::byte> SharedBankListArchive(std::size_t Nodes, std::size_t Banks) {
    SoundPackRecipe pack;
    SoundPackNode first{.name = "common0"};
    for (std::size_t i = 0; i < Banks; ++i) {
        first.banks.push_back(Numbered("bank", i));
    }
    pack.nodes.push_back(std::move(first));
    for (std::size_t i = 1; i < Nodes; ++i) {
        // Refers to node 0 by index instead of copying its list: 3 nodes and 5 banks put 5 bank
        // names in the recipe, not 15.
        pack.nodes.push_back({.name = Numbered("common", i), .listOf = 0});
    }
    ArchiveWriter files;
    files.AddFile(kPackPath, SoundPackFile(pack));
    return files.Build();
}

std::vector<std::byte> WideFamilyArchive(std::size_t Members, std::size_t Sounds) {
    SequenceRecipe sequence{.name = "wide"};
    for (std::size_t i = 0; i < Sounds; ++i) {
        sequence.sounds.push_back(
            {.name = Numbered("s", i), .soundId = static_cast<std::uint16_t>(i), .projectId = 1});
    }
    FamilyRecipe family{.name = "F", .mode = 1};
    for (std::size_t i = 0; i < Members; ++i) {
        // Wraps round the sounds, so 5 members over 2 sounds are s0, s1, s0, s1, s0. Sounds must
        // not be 0 when there are members.
        family.members.push_back(Numbered("s", i % Sounds));
    }
    sequence.families.push_back(std::move(family));
    ArchiveWriter files;
    files.AddFile("sequence/wide.bin", SequenceFile(sequence));
    return files.Build();
}

std::vector<std::byte> SharedIdsArchive(std::size_t Sounds, std::size_t Headers) {
    ProjectRecipe project;
    for (std::size_t i = 0; i < Sounds; ++i) {
        project.sounds.push_back({.name = Numbered("s", i), .soundId = 1, .projectId = 1});
    }
    BankWriter bank;
    const auto silence = bank.Silence(1);
    for (std::size_t i = 0; i < Headers; ++i) {
        // Every header repeats the id pair the sounds carry and points at the same silence, so 3
        // sounds and 4 headers give 12 matching pairs.
        bank.Header(1, 1, silence);
    }
    ArchiveWriter files;
    files.AddFile("crafted.snd", ProjectFile(project));
    return WithBank(files, bank);
}

} // namespace vorlane::tools

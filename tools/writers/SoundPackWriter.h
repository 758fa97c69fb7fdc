#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::tools {

// One name of a sound pack and the banks listed under it (bank file names
// without folder and without ".sb0").
struct SoundPackNode {
    std::string name{};
    std::vector<std::string> banks{};
    std::optional<std::int32_t> bankCount{}; // stored instead of banks.size() (damage)
    // An earlier node whose bank list this one names instead of a list of its
    // own (banks unused; the count is that list's unless bankCount says).
    std::optional<std::size_t> listOf{};
};

struct SoundPackRecipe {
    // kPackFormatShort places the table fields at 52 and 88, any other word at 56 and 100.
    std::uint32_t format = 0x00030000;
    std::vector<SoundPackNode> nodes{};
    std::optional<std::int32_t> nodeCount{}; // stored instead of nodes.size() (damage)
};

inline constexpr std::uint32_t kPackFormatShort = 0x00100000;

// The sound pack file (".sp0"). The bank lists come first after the table base
// and the node table after them, so a reader must follow every offset; the
// bytes a reader skips hold filler, not zeros.
std::vector<std::byte> SoundPackFile(const SoundPackRecipe& pack);

// Where the node table starts in SoundPackFile's bytes, for tests that damage it.
std::size_t SoundPackNodeTableOffset(const SoundPackRecipe& pack);

} // namespace vorlane::tools

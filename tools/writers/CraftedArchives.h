#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlane::tools {

// Archives built to be large in one dimension while small on disk, as an
// attacker would build them; the tests, benchmarks and fuzz seeds use them to
// show that the player's work grows with the file and no faster. Every bank
// named here is listed for the player's first location (w6_z06_n011).

// Folders nested Depth deep under the root record, each named "d".
std::vector<std::byte> NestedFoldersArchive(std::size_t Depth);

// One bank of Records silence records of one second, the first linked to
// sound 1 of project 1.
std::vector<std::byte> SilenceBankArchive(std::uint32_t Records);

// A sound pack of Nodes nodes that all name one list of Banks banks (none of
// which the archive holds).
std::vector<std::byte> SharedBankListArchive(std::size_t Nodes, std::size_t Banks);

// A sequence of Sounds sounds and one family of Members members naming them
// in turn.
std::vector<std::byte> WideFamilyArchive(std::size_t Members, std::size_t Sounds);

// A project of Sounds sounds that all have sound id 1 and project id 1, and a
// bank with Headers headers that all link those ids to its one silence record.
std::vector<std::byte> SharedIdsArchive(std::size_t Sounds, std::size_t Headers);

} // namespace vorlane::tools

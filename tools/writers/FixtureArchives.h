#pragma once

#include "tools/writers/BankWriter.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vorlane::tools {

// Small whole archives that the fuzz seeds and the playback sweep share, so
// that every shape the seeds hold is also played through under the sanitizers.

struct NamedArchive {
    std::string name;
    std::vector<std::byte> bytes;
};

// A bank of one record of each encoding and width, a silence and the three
// group kinds, linked to sounds 1 to 5 of project 7.
BankWriter EveryItemKindBank();

// A soundtrack that touches every loader: a project, a sequence of
// three families, a bank of every item kind and a sound pack.
std::vector<std::byte> SmallSoundtrackArchive();

// A sequence (TO_1) whose last family record has another class name. Its other
// families, a pad, a long and a shuffle family, repeat without end, so that
// the track ends only through the Auto advance rules.
std::vector<std::byte> DamagedFamilyArchive();
// The same sequence without the damaged record.
std::vector<std::byte> UndamagedFamilyArchive();

// The two above and the crafted shapes at small sizes.
std::vector<NamedArchive> FixtureArchives();

} // namespace vorlane::tools

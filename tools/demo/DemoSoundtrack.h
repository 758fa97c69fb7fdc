#pragma once

#include "tools/demo/DemoClips.h"

#include <cstddef>
#include <string_view>
#include <vector>

// The demo soundtrack: a complete sound.vlb made of generated music, so that the player can
// be run and tested without the game.
//
// Every track identifier plays: most as a sequence under "/sound/sequence", some as a sound of
// a project file (".snd") that a loaded bank links, and "SP_2A_Full" through the player's
// built-in sequence, whose sound a bank links. The sound pack gives the banks of nodes
// w6_z06_n011 and w6_z06_n091, banks every location takes, and banks of other locations
// that the player must not load. The small size holds a few tracks of a few seconds.
namespace vorlane::tools {

std::vector<std::byte> BuildDemoArchive(DemoSize size);

// The identifiers whose tracks the archive of that size plays, in track table order.
std::vector<std::string_view> DemoTrackIds(DemoSize size);

// Banks that the sound pack lists for other locations only.
std::vector<std::string_view> DemoForeignBanks();

} // namespace vorlane::tools

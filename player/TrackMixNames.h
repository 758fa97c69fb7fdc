#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

class TSoundPlayer;

// The names the family mix knows a track's parts by: the families of the
// sequence the track names, and the track's sound itself when it is a plain
// sound (a track may be both). Sorted, each once; empty for an unknown track.
std::vector<std::string> TrackMixNames(const TSoundPlayer& Player, std::string_view Track);

} // namespace vorlane

#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vorlane {

// The soundtrack's tracks: the identifier under which the player looks up a
// sequence or a sound, and the name the list shows until the user renames it.
// A track's table index is its default list position.
inline constexpr std::size_t TrackCount = 51;

extern const std::array<std::string_view, TrackCount> TrackIds;
extern const std::array<std::string_view, TrackCount> DefaultTrackNames;

} // namespace vorlane

#pragma once

#include "cli/Arguments.h"

#include <string>
#include <vector>

namespace vorlane {
class TSoundPlayer;
}

namespace vorlane::cli {

// Checks the --mute and --solo names against the tracks' mix names
// (TrackMixNames) and sets the family mix; std::runtime_error for a name that no
// track knows, listing the names the tracks do know.
void ApplyMixOptions(const TSoundPlayer& Player, const std::vector<std::string>& Tracks,
                     const TrackOptions& Options);

// "muted A, B; solo C", or empty when every family is heard.
std::string DescribeMix(const TrackOptions& Options);

} // namespace vorlane::cli

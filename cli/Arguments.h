#pragma once

#include "archive/IniFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::cli {

// Removes every occurrence of the flag; true when there was one.
bool TakeFlag(std::vector<std::string>& args, std::string_view flag);
// Removes the option and the value after it; UsageError when the value is
// missing or the option is given twice.
std::optional<std::string> TakeValue(std::vector<std::string>& args, std::string_view option);
// Removes every occurrence of the option with the value after it; UsageError
// when a value is missing.
std::vector<std::string> TakeValues(std::vector<std::string>& args, std::string_view option);
// A whole decimal number within [min, max], else UsageError naming the option.
std::int64_t ParseInteger(std::string_view option, const std::string& text, std::int64_t min,
                          std::int64_t max);
double ParseSeconds(std::string_view option, const std::string& text);
// A decimal number within [min, max], else UsageError naming the option.
double ParseNumber(std::string_view option, const std::string& text, double min, double max);
// UsageError for any argument left that looks like an option.
void RejectOptions(const std::vector<std::string>& args);

// Options shared by the commands that play tracks.
struct TrackOptions {
    bool autoAdvance = false;
    std::optional<std::uint32_t> seed;
    std::int32_t volume = 100;     // the slider's position, 1 to 100
    std::vector<std::string> mute; // family names, as given
    std::vector<std::string> solo;
    // The window's track list (names and order) when named by --track-list; it
    // lives elsewhere when the player is installed. Else "./config.ini".
    std::optional<std::string> trackList;
};
// UsageError for a family named twice (by --mute, --solo or both).
TrackOptions TakeTrackOptions(std::vector<std::string>& args);
// UsageError for a TRACK (Args beyond the archive) or a track option beside
// --take: a take file is the take's own track, seed, mode, mix and volume.
void RejectBesideTake(const std::vector<std::string>& Args, const TrackOptions& Options);
// The track list the options name; one named by --track-list must be a file
// that can be read (UsageError otherwise: a folder or a FIFO would read as no
// list, or never end).
IniFile TrackListOf(const TrackOptions& options);

} // namespace vorlane::cli

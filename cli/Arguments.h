#pragma once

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
    std::int32_t volume = 100; // the slider's position, 1 to 100
    // The window's track list (names and order); it lives elsewhere when the
    // player is installed.
    std::string trackList = "./config.ini";
};
TrackOptions TakeTrackOptions(std::vector<std::string>& args);

} // namespace vorlane::cli

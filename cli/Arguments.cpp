/*
 * Takes options out of a command's argument list in place and turns their text into checked
 * values. What a Take function matches is erased, so the list shrinks towards the plain arguments,
 * and RejectOptions can tell unknown options only after the known ones have been taken.
 * TakeTrackOptions gathers the options that track commands share, and TrackListOf then opens the
 * list they name. A bad command line leaves as a UsageError whose text is meant for the user.
 */
#include "cli/Arguments.h"

#include "cli/Command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

namespace vorlane::cli {

bool TakeFlag(std::vector<std::string>& args, std::string_view flag) {
    return std::erase(args, flag) > 0;
}

namespace {

// Takes the first occurrence only. The next argument is the value whatever it looks like, so
// "--volume -5" yields "-5" and is refused later by the range check, not here.
std::optional<std::string> TakeValueOnce(std::vector<std::string>& args, std::string_view option) {
    const auto at = std::ranges::find(args, option);
    if (at == args.end()) {
        return std::nullopt;
    }
    if (at + 1 == args.end()) {
        throw UsageError(std::string(option) + " needs a value");
    }
    // Copied out before the erase, which invalidates the iterator and shifts the later arguments
    // down.
    std::string value = *(at + 1);
    args.erase(at, at + 2);
    return value;
}

} // namespace

std::optional<std::string> TakeValue(std::vector<std::string>& args, std::string_view option) {
    auto value = TakeValueOnce(args, option);
    if (!value) {
        return std::nullopt;
    }
    // The first pair is gone by now, so any occurrence still found is a second one: "--seed 1
    // --seed 2" leaves "--seed 2" and throws.
    if (std::ranges::find(args, option) != args.end()) {
        throw UsageError(std::string(option) + " is given twice");
    }
    return value;
}

std::vector<std::string> TakeValues(std::vector<std::string>& args, std::string_view option) {
    std::vector<std::string> values;
    // Each round removes two arguments, so the loop ends, and the values keep their command-line
    // order.
    while (auto value = TakeValueOnce(args, option)) {
        values.push_back(std::move(*value));
    }
    return values;
}

std::int64_t ParseInteger(std::string_view option, const std::string& text, std::int64_t min,
                          std::int64_t max) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so the end must be compared as
    // well: "12x" parses as 12 but leaves the x. Empty text and values beyond 64 bits come back as
    // an error code; a leading plus or space is refused too.
    if (result.ec != std::errc() || result.ptr != end || value < min || value > max) {
        throw UsageError(std::string(option) + " takes a whole number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ", not \"" + text + "\"");
    }
    return value;
}

double ParseSeconds(std::string_view option, const std::string& text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan". NaN would pass both range comparisons, as each is
    // false for it, so the finite test has to stay.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || value <= 0 ||
        value > 86400) {
        throw UsageError(std::string(option) + " takes seconds above 0 and up to 86400, not \"" +
                         text + "\"");
    }
    return value;
}

double ParseNumber(std::string_view option, const std::string& text, double min, double max) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Written as a negated "inside the range" so that NaN, for which both comparisons are false,
    // is refused.
    if (result.ec != std::errc() || result.ptr != end || !(value >= min && value <= max)) {
        // A stream prints the limits briefly, as 0.5, where std::to_string would give 0.500000.
        std::ostringstream message;
        message << option << " takes a number from " << min << " to " << max << ", not \"" << text
                << '"';
        throw UsageError(message.str());
    }
    return value;
}

void RejectOptions(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        // A lone "-" passes as a plain argument.
        if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        }
    }
}

TrackOptions TakeTrackOptions(std::vector<std::string>& args) {
    TrackOptions options;
    // Flags go first, so a flag standing where a value belongs is removed as a flag: "--mute
    // --auto-advance" ends as "--mute needs a value".
    options.autoAdvance = TakeFlag(args, "--auto-advance");
    if (const auto seed = TakeValue(args, "--seed")) {
        options.seed = static_cast<std::uint32_t>(ParseInteger("--seed", *seed, 0, UINT32_MAX));
    }
    if (const auto volume = TakeValue(args, "--volume")) {
        options.volume = static_cast<std::int32_t>(ParseInteger("--volume", *volume, 1, 100));
    }
    options.mute = TakeValues(args, "--mute");
    options.solo = TakeValues(args, "--solo");
    std::set<std::string_view> seen;
    // The braces copy both lists, and the copies live until this outer loop ends. The views in
    // seen point into them, so they hold across both lists but must not be used after the loop.
    for (const auto& list : {options.mute, options.solo}) {
        for (const auto& name : list) {
            if (!seen.insert(name).second) {
                throw UsageError("the family \"" + name + "\" is given twice");
            }
        }
    }
    options.trackList = TakeValue(args, "--track-list");
    return options;
}

void RejectBesideTake(const std::vector<std::string>& Args, const TrackOptions& Options) {
    // The first argument is the archive, so only a second one is a TRACK. The track list is not
    // tested: it may be given beside a take.
    if (Args.size() > 1 || Options.autoAdvance || Options.seed || Options.volume != 100 ||
        !Options.mute.empty() || !Options.solo.empty()) {
        throw UsageError("--take plays the take's own track, seed, mode, mix and volume: give no "
                         "TRACK, --auto-advance, --seed, --volume, --mute or --solo with it");
    }
}

IniFile TrackListOf(const TrackOptions& options) {
    // The default list gets none of the checks below, which are for a file the user named.
    if (!options.trackList) {
        return IniFile("./config.ini");
    }
    const auto& file = *options.trackList;
    std::error_code error;
    // With an error code, a missing file comes back as a status instead of an exception, and the
    // message below can tell it from a folder or a device.
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::is_regular_file(status)) {
        throw UsageError("--track-list: cannot read " + file + ": " +
                         (std::filesystem::exists(status) ? "not a regular file" : "no such file"));
    }
    IniFile list(file);
    if (!list.ReadError().empty()) {
        throw UsageError("--track-list: cannot read " + file + ": " + list.ReadError());
    }
    return list;
}

} // namespace vorlane::cli

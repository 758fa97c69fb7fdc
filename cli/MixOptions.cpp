/*
 * Turns mute and solo names into the shared family mix and into a short text for display. All
 * names are checked against the union of the given tracks' mix names before the mix is touched, so
 * a bad name throws and leaves the earlier mix in place. A valid call replaces the earlier mix
 * instead of adding to it.
 */
#include "cli/MixOptions.h"

#include "cli/Command.h"
#include "player/TrackMixNames.h"
#include "sound/FamilyMix.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vorlane::cli {
namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

void RejectUnknown(const std::vector<std::string>& tracks, const std::vector<std::string>& known,
                   const std::string& name) {
    // Binary search needs known in ascending order; ApplyMixOptions builds it from a std::set,
    // which sorts the names and drops duplicates.
    if (std::ranges::binary_search(known, name)) {
        return;
    }
    // A single track is named in the message, several are only counted: three tracks give "any of
    // the 3 tracks".
    const std::string where = tracks.size() == 1
                                  ? tracks.front()
                                  : "any of the " + std::to_string(tracks.size()) + " tracks";
    const std::string has = tracks.size() == 1 ? "its families: " : "their families: ";
    throw std::runtime_error("no family \"" + name + "\" in " + where + "; " + has +
                             (known.empty() ? "none" : Joined(known)));
}

} // namespace

void ApplyMixOptions(const TSoundPlayer& Player, const std::vector<std::string>& Tracks,
                     const TrackOptions& Options) {
    std::set<std::string> union_;
    for (const auto& track : Tracks) {
        const auto names = TrackMixNames(Player, track);
        union_.insert(names.begin(), names.end());
    }
    const std::vector<std::string> known(union_.begin(), union_.end());
    for (const auto& list : {Options.mute, Options.solo}) {
        for (const auto& name : list) {
            RejectUnknown(Tracks, known, name);
        }
    }
    FamilyMix::Clear();
    for (const auto& name : Options.mute) {
        FamilyMix::SetMuted(name, true);
    }
    for (const auto& name : Options.solo) {
        FamilyMix::SetSoloed(name, true);
    }
}

std::string DescribeMix(const TrackOptions& Options) {
    std::string text;
    if (!Options.mute.empty()) {
        text = "muted " + Joined(Options.mute);
    }
    if (!Options.solo.empty()) {
        text += (text.empty() ? "solo " : "; solo ") + Joined(Options.solo);
    }
    return text;
}

} // namespace vorlane::cli

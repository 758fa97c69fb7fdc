/*
 * Gives every track in the track table its own piece by finding the track's area and deriving a
 * style from the area and a running number. The table is built whole on the first PieceOf call and
 * only read afterwards.
 */
#include "tools/demo/DemoPieces.h"

#include "sound/TrackTable.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace vorlane::tools {
namespace {

// Tracks whose identifier names no area.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kAreaOf{{
    {"Tone_Calibration", "TO"},
    {"Serenians_A", "SA"},
    {"Serenians_B", "SA"},
    {"Serenians_C", "SA"},
    {"RightOffering", "SA"},
}};

constexpr std::array<std::string_view, 2> kShowcases{"TO_1A_Full", "SA_2A"};

// FindStyle goes first and kAreaOf is the fallback, so a new track that neither knows throws here.
const AreaStyle& AreaOf(std::string_view track) {
    if (const AreaStyle* style = FindStyle(track)) {
        return *style;
    }
    const auto* named = std::find_if(kAreaOf.begin(), kAreaOf.end(),
                                     [&](const auto& each) { return each.first == track; });
    if (named == kAreaOf.end()) {
        throw std::logic_error("no demo area for " + std::string(track));
    }
    const auto styles = AreaStyles();
    return *std::find_if(styles.begin(), styles.end(),
                         [&](const AreaStyle& style) { return style.prefix == named->second; });
}

// In track table order, each area counts its own pieces.
std::map<std::string_view, DemoPiece, std::less<>> AllPieces() {
    std::map<std::string_view, DemoPiece, std::less<>> pieces;
    // A missing count starts at 0, so an area's first track gets 0 and its next 1. Inserting a
    // track renumbers the later ones of its area and so changes their styles.
    std::map<std::string_view, unsigned> counts;
    for (const std::string_view track : TrackIds) {
        const AreaStyle& area = AreaOf(track);
        const bool showcase =
            std::find(kShowcases.begin(), kShowcases.end(), track) != kShowcases.end();
        pieces.emplace(track, DemoPiece{track, PieceStyle(area, counts[area.prefix]++), showcase});
    }
    return pieces;
}

} // namespace

const DemoPiece& PieceOf(std::string_view track) {
    // Initialised once even with several threads calling; returned references last until the
    // program ends.
    static const auto pieces = AllPieces();
    const auto found = pieces.find(track);
    if (found == pieces.end()) {
        throw std::logic_error("no demo piece " + std::string(track));
    }
    return found->second;
}

} // namespace vorlane::tools

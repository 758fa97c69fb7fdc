/*
 * Holds the soundtrack's identifiers once, in list order, and derives the default names from them
 * at compile time, so both tables share one index and cannot differ in length. A check during
 * compilation refuses an empty identifier.
 */
#include "sound/TrackTable.h"

namespace vorlane {
namespace {

constexpr std::array<std::string_view, TrackCount> kTrackIds = {
    "Tone_Calibration",
    "MU_Menu_LP",
    "TO_1A_Full",
    "TO_1B_Full",
    "TO_1",
    "TO_2A",
    "SP_1",
    "SP_1_synth",
    "SP_4",
    "SP_1_orch",
    "SP_2_Full",
    "SP_2",
    "SP_2A_Full",
    "SP_2A",
    "SP_3_Full",
    "SP_3",
    "TO_2B_Full",
    "HN_1_Full",
    "HN_1",
    "HN_1A_Full",
    "HN_1D_Full",
    "HN_1D",
    "HN_1C_Full",
    "HN_1C_instr",
    "HN_1C",
    "HN_1A",
    "HN_1B_Full",
    "HN_1B",
    "HN_2",
    "HN_2_pad",
    "HN_2_stringorch",
    "HN_2A",
    "HN_3_Full",
    "HN_3",
    "TO_2B",
    "SA_1_Full",
    "SA_1A",
    "SA_2_Full",
    "Serenians_A",
    "Serenians_B",
    "Serenians_C",
    "SA_2A",
    "SA_2",
    "SA_1_Instrument",
    "RightOffering",
    "SA_3",
    "SA_3_Instrumental",
    "SA_3A",
    "SA_1",
    "SA_TheChoice_LP",
    "MU_Menu_Credit",
};

// A list with too few entries still compiles, its tail filled with empty views, so this loop is
// what notices a missing one.
constexpr bool AllNamed() {
    for (const auto id : kTrackIds) {
        if (id.empty()) {
            return false;
        }
    }
    return true;
}
static_assert(AllNamed(), "every track needs an identifier");

// The default names are the identifiers, except for the menu and credits themes.
constexpr std::array<std::string_view, TrackCount> DefaultNames() {
    std::array<std::string_view, TrackCount> names = kTrackIds;
    // Index 1 is MU_Menu_LP and index 50, the last, MU_Menu_Credit: moving either in kTrackIds
    // means changing these numbers.
    names[1] = "Main theme";
    names[50] = "Curtains";
    return names;
}

} // namespace

// Constant-initialised, so other files may use them during their own start-up.
constinit const std::array<std::string_view, TrackCount> TrackIds = kTrackIds;
constinit const std::array<std::string_view, TrackCount> DefaultTrackNames = DefaultNames();

} // namespace vorlane

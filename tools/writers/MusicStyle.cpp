/*
 * Holds a fixed table of musical styles, picked by track name, and the arithmetic that turns a
 * style into times and notes. FindStyle selects an entry, BeatSeconds and BarSeconds give its
 * timing, and DegreeNote maps scale steps to note numbers that IntoOctave can then move into a
 * wanted range.
 */
#include "tools/writers/MusicStyle.h"

namespace vorlane::tools {
namespace {

// Semitones above the tonic for the seven degrees of one octave.
constexpr std::array<int, 7> kMajor{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kDorian{0, 2, 3, 5, 7, 9, 10};
constexpr std::array<int, 7> kMinor{0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 7> kLydian{0, 2, 4, 6, 7, 9, 11};

// clang-format off
constexpr std::array<AreaStyle, 5> kStyles{{
    // Bright and open: D major, I-V-vi-IV, music box.
    {"TO", 62, kMajor, 88.0, {0, 4, 5, 3}, {1800.0, 9.0, 3.0, 3.5},
     "R--R--F-", ArpShape::UpDown, 4,
     "x.......x.......", "....x.......x...", "..x...x...x...x.", 0x70A11CE5ULL},
    // Hovering: E dorian, i-IV-VII-III, mallets.
    {"SP", 64, kDorian, 76.0, {0, 3, 6, 2}, {1400.0, 12.0, 2.0, 4.0},
     "R---F-O-", ArpShape::Broken, 4,
     "x.........x.....", "........x.......", "x.o.x.o.x.o.x.o.", 0x5B1A7E11ULL},
    // Darker and driven: A minor, i-VI-III-VII, bells.
    {"HN", 57, kMinor, 100.0, {0, 5, 2, 6}, {1100.0, 14.0, 3.5, 3.0},
     "R.RR.RF.", ArpShape::Up, 4,
     "x.....x...x.....", "....x.......x.o.", "..x.oox...x.o.x.", 0x4E0D1A57ULL},
    // Slow and airy: F lydian, I-II-vi-V, hollow glassy bells.
    {"SA", 65, kLydian, 64.0, {0, 1, 5, 4}, {2200.0, 7.0, 4.0, 5.0},
     "R-----F-", ArpShape::UpDown, 3,
     "x.......o.......", "............x...", "..o...o...o...o.", 0x5A7E11A9ULL},
    // The menu: G major, vi-IV-I-V, electric piano.
    {"MU", 67, kMajor, 80.0, {5, 3, 0, 4}, {1600.0, 10.0, 1.0, 4.0},
     "R--.R-F-", ArpShape::Up, 4,
     "x.......x.......", "....x.......x...", "..x...x...x...x.", 0x3E2C0DE5ULL},
}};
// clang-format on

} // namespace

std::span<const AreaStyle> AreaStyles() {
    return kStyles;
}

const AreaStyle* FindStyle(std::string_view trackId) {
    for (const AreaStyle& style : kStyles) {
        // The underscore must follow the prefix directly: "TO_1" matches "TO", while "TO" and
        // "TOX_1" do not. The size test comes first so that the index stays inside the name.
        if (trackId.size() > style.prefix.size() && trackId.starts_with(style.prefix) &&
            trackId[style.prefix.size()] == '_') {
            return &style;
        }
    }
    return nullptr;
}

double BeatSeconds(const AreaStyle& style) {
    return 60.0 / style.bpm;
}

double BarSeconds(const AreaStyle& style) {
    return 4.0 * BeatSeconds(style);
}

int DegreeNote(const AreaStyle& style, int degree) {
    // Rounds down for negative degrees too, which keeps the scale index within 0 to 6. With tonic
    // 62 in major, degree 8 gives 62 + 12 + 2 = 76 and degree -1 gives 62 - 12 + 11 = 61.
    const int octave = degree >= 0 ? degree / 7 : (degree - 6) / 7;
    return style.tonic + 12 * octave + style.scale[static_cast<std::size_t>(degree - 7 * octave)];
}

int IntoOctave(int note, int low) {
    // The remainder can be negative in C++, so 12 is added before the second one. Note 61 with low
    // 64 gives -3, then 9, and so 73.
    const int offset = ((note - low) % 12 + 12) % 12;
    return low + offset;
}

} // namespace vorlane::tools

#include "tools/demo/MusicStyle.h"

#include <algorithm>

namespace vorlane::tools {
namespace {

constexpr std::array<int, 7> kMajor{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kDorian{0, 2, 3, 5, 7, 9, 10};
constexpr std::array<int, 7> kMinor{0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 7> kLydian{0, 2, 4, 6, 7, 9, 11};
constexpr std::array<int, 7> kMixolydian{0, 2, 4, 5, 7, 9, 10};

// The keys and progressions an area's pieces choose from; every progression turns round on
// its last bar.
struct AreaPalette {
    std::array<std::array<int, 7>, 2> modes;
    std::array<std::array<int, 8>, 3> progressions;
};
// clang-format off
constexpr std::array<AreaPalette, 5> kPalettes{{
    {{kMajor, kMixolydian}, {{{0, 4, 5, 3, 0, 4, 3, 4}, {0, 5, 3, 4, 0, 5, 1, 4}, {3, 0, 4, 5, 3, 0, 1, 4}}}},
    {{kDorian, kMixolydian}, {{{0, 3, 6, 2, 0, 3, 4, 6}, {0, 6, 3, 0, 5, 6, 3, 4}, {3, 0, 6, 2, 3, 0, 1, 6}}}},
    {{kMinor, kDorian}, {{{0, 5, 2, 6, 0, 5, 3, 4}, {0, 3, 5, 6, 0, 3, 4, 4}, {0, 6, 5, 6, 0, 2, 3, 4}}}},
    {{kLydian, kMajor}, {{{0, 1, 5, 4, 0, 1, 2, 4}, {0, 4, 5, 1, 3, 1, 4, 4}, {5, 1, 0, 4, 5, 3, 1, 4}}}},
    {{kMajor, kMixolydian}, {{{5, 3, 0, 4, 5, 3, 1, 4}, {0, 5, 3, 4, 0, 2, 3, 4}, {3, 4, 2, 5, 1, 4, 0, 4}}}},
}};
// clang-format on
// Key moves of the pieces: twelve different tonics, the nearest ones first.
constexpr std::array<int, 12> kKeyShifts{0, 5, -3, 2, -5, 3, -2, 4, -4, 1, -1, 6};

// clang-format off
constexpr std::array<AreaStyle, 5> kStyles{{
    // Bright and open: D major, I-V-vi-IV; string pad, synth arpeggios, music box and a flute.
    {"TO", 62, kMajor, 100.0, {0, 4, 5, 3, 0, 4, 3, 4}, {1800.0, 9.0, 3.0, 3.5, 0.8, 1.2},
     {Voice::Pad, Voice::Arp, Voice::Bell, Voice::Flute},
     "R--R--F-", ArpShape::UpDown, 4,
     "x.......x.......", "....x.......x...", "..x...x...x...x.", 0x70A11CE5ULL},
    // Hovering: E dorian, i-IV-VII-III; choir, marimba, mallets and a nylon string, swung,
    // in a large room.
    {"SP", 64, kDorian, 92.0, {0, 3, 6, 2, 0, 3, 4, 6}, {1400.0, 12.0, 2.0, 4.0, 1.2, 0.9},
     {Voice::Choir, Voice::Marimba, Voice::Bell, Voice::Pluck},
     "R---F-O-", ArpShape::Broken, 4,
     "x.........x.....", "........x.......", "x.o.x.o.x.o.x.o.", 0x5B1A7E11ULL, 0.6},
    // Darker and driven, in six-eight: A minor, i-VI-III-VII; dark strings, picked strings
    // and bells, in a small dry room.
    {"HN", 57, kMinor, 112.0, {0, 5, 2, 6, 0, 5, 3, 4}, {1100.0, 14.0, 3.5, 3.0, 0.5, 0.8},
     {Voice::Pad, Voice::Pluck, Voice::Bell, Voice::Pluck},
     "R-FR-F", ArpShape::Up, 4,
     "x.......x...", "......x...o.", "x.o.o.x.o.o.", 0x4E0D1A57ULL, 0.5, false, Meter::SixEight},
    // Slow and airy, a waltz: F lydian, I-II-vi-V; organ, harp, glassy bells and a flute,
    // in a hall.
    {"SA", 65, kLydian, 82.0, {0, 1, 5, 4, 0, 1, 2, 4}, {2200.0, 7.0, 4.0, 5.0, 1.5, 1.4},
     {Voice::Organ, Voice::Pluck, Voice::Bell, Voice::Flute},
     "R---F-", ArpShape::UpDown, 3,
     "x...........", "....o...o...", "..o...o...o.", 0x5A7E11A9ULL, 0.5, false, Meter::ThreeFour},
    // The menu: G major, vi-IV-I-V; electric piano chords and bells, synth arpeggios, a light
    // shuffle.
    {"MU", 67, kMajor, 92.0, {5, 3, 0, 4, 5, 3, 1, 4}, {1600.0, 10.0, 1.0, 4.0, 1.0, 1.0},
     {Voice::ElectricPiano, Voice::Arp, Voice::ElectricPiano, Voice::Pluck},
     "R--.R-F-", ArpShape::Up, 4,
     "x.......x.......", "....x.......x...", "..x...x...x...x.", 0x3E2C0DE5ULL, 0.57},
}};
// clang-format on

// A chord on that degree would be diminished in the piece's mode; the step below never is.
bool HasDiminishedTriad(const AreaStyle& style, int degree) {
    return DegreeNote(style, degree + 4) - DegreeNote(style, degree) == 6;
}

} // namespace

std::span<const AreaStyle> AreaStyles() {
    return kStyles;
}

AreaStyle PieceStyle(const AreaStyle& area, unsigned index) {
    const auto* known = std::find_if(kStyles.begin(), kStyles.end(), [&](const AreaStyle& style) {
        return style.prefix == area.prefix;
    });
    const AreaPalette& palette = kPalettes.at(static_cast<std::size_t>(known - kStyles.begin()));
    AreaStyle piece = area;
    piece.tonic = area.tonic + kKeyShifts[index % kKeyShifts.size()];
    piece.scale = palette.modes[(index + index / kKeyShifts.size()) % palette.modes.size()];
    piece.bpm = area.bpm + 1.5 * static_cast<double>((index * 7) % 19) - 13.5;
    piece.progression = palette.progressions[index % palette.progressions.size()];
    for (int& chord : piece.progression) {
        chord = HasDiminishedTriad(piece, chord) ? chord - 1 : chord;
    }
    piece.arpShape = static_cast<ArpShape>((static_cast<unsigned>(area.arpShape) + index) % 3);
    piece.timbre.padCutoffHz *= 0.85 + 0.06 * static_cast<double>(index % 5);
    piece.seed = area.seed + 0x9E3779B97F4A7C15ULL * (index + 1);
    piece.mainTheme = index < 2;
    return piece;
}

const AreaStyle* FindStyle(std::string_view trackId) {
    for (const AreaStyle& style : kStyles) {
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

int BeatsPerBar(const AreaStyle& style) {
    return style.meter == Meter::FourFour ? 4 : 3;
}

double BarSeconds(const AreaStyle& style) {
    return BeatsPerBar(style) * BeatSeconds(style);
}

double SecondAccent(const AreaStyle& style) {
    return style.meter == Meter::SixEight ? 1.5 : 2.0;
}

int DegreeNote(const AreaStyle& style, int degree) {
    const int octave = degree >= 0 ? degree / 7 : (degree - 6) / 7;
    return style.tonic + 12 * octave + style.scale[static_cast<std::size_t>(degree - 7 * octave)];
}

int IntoOctave(int note, int low) {
    const int offset = ((note - low) % 12 + 12) % 12;
    return low + offset;
}

} // namespace vorlane::tools

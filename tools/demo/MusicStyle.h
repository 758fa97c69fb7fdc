#pragma once

#include "tools/demo/SynthVoices.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The musical character of each area of the game, named by the prefix of its track identifiers.
namespace vorlane::tools {

enum class ArpShape : std::uint8_t { Up, UpDown, Broken };

// Common time, a waltz (three beats, the accent on the first), or a lilt of two dotted beats.
// A bar of either of the last two lasts three quarter notes.
enum class Meter : std::uint8_t { FourFour, ThreeFour, SixEight };

// The voices that play an area's pads, arpeggios, bells and plucks: areas are told apart by
// their instruments as much as by their rooms.
struct Instruments {
    Voice pad;
    Voice arpeggio;
    Voice bells;
    Voice plucks;
};

struct AreaStyle {
    std::string_view prefix;        // "TO", "SP", "HN", "SA", "MU"
    int tonic;                      // MIDI note of the key's root, near middle C
    std::array<int, 7> scale;       // semitones above the tonic
    double bpm;                     // quarter notes a minute
    std::array<int, 8> progression; // scale degrees of the chords, one a bar; bar 8 turns round
    Timbre timbre;
    Instruments instruments;
    // An eighth a character, a bar long: R root, F fifth, O octave, - held, . rest
    std::string_view bassRhythm;
    ArpShape arpShape;
    int arpStepsPerBeat; // 2 eighths, 3 triplets, 4 sixteenths
    // A sixteenth a character, a bar long: x hit, o soft hit, . rest
    std::string_view kick;
    std::string_view rim;
    std::string_view shaker;
    std::uint64_t seed;
    // Where the second eighth of a beat falls, as a fraction of the beat: 0.5 straight,
    // about 0.6 swung. Sixteenths swing alike inside each half beat.
    double swing = 0.5;
    // The piece states the soundtrack's main theme instead of a motif of its own.
    bool mainTheme = false;
    Meter meter = Meter::FourFour;
};

std::span<const AreaStyle> AreaStyles();
// The style of the index-th piece of an area: the area's instruments and rhythms in a key, mode,
// tempo and progression of its own. Different indexes below 12 give different keys or modes,
// below 19 different tempos. The first two pieces of every area state the main theme.
AreaStyle PieceStyle(const AreaStyle& area, unsigned index);
// The style whose prefix and an underscore start the identifier ("SP_2A_Full" is SP);
// null when none does.
const AreaStyle* FindStyle(std::string_view trackId);

double BeatSeconds(const AreaStyle& style);
// Quarter notes in a bar: 4, or 3 in a waltz and in six-eight.
int BeatsPerBar(const AreaStyle& style);
double BarSeconds(const AreaStyle& style);
// The beat of the bar's second accent, where a chord may move on: the half bar in common time,
// the third beat of a waltz, the second dotted beat of six-eight.
double SecondAccent(const AreaStyle& style);
// MIDI note of a scale degree counted from the tonic; degrees past 6 or below 0 move octaves.
int DegreeNote(const AreaStyle& style, int degree);
// The note moved by octaves into [low, low + 12).
int IntoOctave(int note, int low);

} // namespace vorlane::tools

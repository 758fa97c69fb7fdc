#pragma once

#include "tools/demo/DemoBank.h"
#include "tools/writers/ObjectStreamWriter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The sequences of the demo soundtrack: the sounds every area bank offers, and the few ways
// families combine them into a track.
namespace vorlane::tools {

// The sounds a sequence can use. The bank of a track's area links each one its arrangement
// uses, under the sound id SoundIdOf(role) and the track's project id, to a source of the
// track's own piece.
// A phrase is the progression once: two four-bar clips, or four two-bar percussion clips.
enum class DemoRole : std::uint8_t {
    Pad,      // the first pad half, then one of three second halves; endless
    PadLong,  // the same, twice over
    Arp,      // the two arpeggio clips in turn
    Bells,    // a random group around a looping sequential one: two bells clips
    Plucks,   // the two pluck clips in turn
    Bass,     // a first half of two bass lines, then a second half of two: four lines
    BassLine, // the same records as Bass, in a family of its own
    Perc,     // three grooves drawn from three, then the stop: a phrase
    Drums,    // one groove drawn from three
    Sting,    // one stinger
    Hit,      // a stinger, then a second of silence
    // Half a phrase: one clip, the first (A) or the second (B) half of the progression, so
    // that a melody can change hands in the middle of a phrase.
    ArpA,
    ArpB,
    BellsA,
    BellsB,
    PlucksA,
    PlucksB,
};

std::uint16_t SoundIdOf(DemoRole role);
// What the role plays in the piece of that track.
DemoSource RoleSource(DemoRole role, const std::string& piece);

// How the families of a track are laid out, and so how long the track lasts with Auto
// advance on. Every arrangement keeps a pad or a bass under its melodies.
enum class Arrangement : std::uint8_t { Full, Band, Pads, Solo, Drive, Duet, Groove };

// The roles the sequence of an arrangement uses.
std::vector<DemoRole> RolesOf(Arrangement arrangement);

// The musical time of an area in a demo size.
struct AreaTiming {
    double phrase; // eight bars: the chord progression once, two clips
    double bar;    // one bar: a stinger
};

AreaTiming TimingOf(const AreaStyle& style, DemoSize size);

// The sequence file of a track. The variation turns the order of the main melody.
SequenceSpec ArrangeSequence(std::string_view trackId, Arrangement arrangement, unsigned variation,
                             const AreaTiming& timing, std::uint16_t projectId);

} // namespace vorlane::tools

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
    Bells,    // a random group around a looping sequential one: two bells clips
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
    // The breakdown's sparse line, a half phrase.
    SparseBellsA,
    SparseBellsB,
    SparsePlucksA,
    SparsePlucksB,
    // What enters alone, for half a phrase, a little louder than in the ensemble: two grooves
    // (the second filling its last beat), the second half of a melody, or a bass line under the
    // pad's first half.
    CountIn,
    IntroArp,
    IntroBells,
    IntroPlucks,
    IntroBass,
};

std::uint16_t SoundIdOf(DemoRole role);
// What the role plays in the piece of that track.
DemoSource RoleSource(DemoRole role, const std::string& piece);

// How the families of a track are laid out, and so how long the track lasts with Auto
// advance on. Every arrangement keeps a pad or a bass under its melodies.
enum class Arrangement : std::uint8_t { Full, Band, Pads, Solo, Drive, Duet, Groove };

// The form of a track's melody, in half phrases: a small grammar of sections after an entry.
enum class Section : std::uint8_t {
    A,         // the motif on the arrangement's lead instrument
    B,         // the motif on its answering instrument
    Breakdown, // a sparse line on the answering instrument
    Build,     // the arpeggio
    Return,    // the lead's motif again
    Outro,     // a sparse line on the lead
};
// What the listener hears first, for half a phrase, before the melody: the bed (the pad with a
// bass line), the drums alone, or the lead alone on the second half of the progression.
enum class Entry : std::uint8_t { Bed, Drums, Solo };

struct TrackForm {
    Entry entry;
    std::vector<Section> sections; // the melody's, in order
};

// The variation picks the body of the form (different variations, different bodies for one
// arrangement), the seed the entry (drums first only where the arrangement has drums). An
// arrangement without a melody family (Pads) has its own fixed form: the bed first.
TrackForm FormOf(Arrangement arrangement, unsigned variation, std::uint64_t seed);

// The roles the sequence of an arrangement in a form uses.
std::vector<DemoRole> RolesOf(Arrangement arrangement, const TrackForm& form);

// The musical time of an area in a demo size.
struct AreaTiming {
    double phrase; // eight bars: the chord progression once, two clips
    double bar;    // one bar: a stinger
};

AreaTiming TimingOf(const AreaStyle& style, DemoSize size);

// The sequence file of a track.
SequenceRecipe ArrangeSequence(std::string_view trackId, Arrangement arrangement,
                               const TrackForm& form, const AreaTiming& timing,
                               std::uint16_t projectId);

} // namespace vorlane::tools

#pragma once

#include "tools/writers/DemoBank.h"
#include "tools/writers/ObjectStreamWriter.h"

#include <cstdint>
#include <span>
#include <string_view>

// The sequences of the demo soundtrack: the sounds every area bank offers, and the few ways
// families combine them into a track.
namespace vorlane::tools {

// The sounds a sequence can use. Every area bank links each of them, under the sound id
// SoundIdOf(role) and the area's project id, to the same kind of source.
enum class DemoRole : std::uint8_t {
    Pad,      // the two pad clips in turn; endless
    PadLong,  // the same, three times over
    Arp,      // the two arpeggio clips in turn
    Bells,    // a random group around a looping sequential one: two bells clips
    Plucks,   // a multiple group: the two pluck clips
    Bass,     // the two bass clips in turn
    BassLine, // the same records through a multiple group
    Perc,     // the two percussion clips in turn
    Drums,    // one percussion clip drawn at random
    Sting,    // one stinger
    Hit,      // a stinger, then a second of silence
};

struct DemoRoleSpec {
    DemoRole role;
    std::string_view name;
    DemoSource source;
    std::int32_t loops;
};

std::span<const DemoRoleSpec> DemoRoles();
std::uint16_t SoundIdOf(DemoRole role);

// How the families of a track are laid out, and so how long the track lasts with Auto
// advance on (in phrases of four bars): Full 4 to 5, Band 3, Pads 3, Solo 4, Drive 3 to 3.5,
// Duet 4, Groove 4 to 5.
enum class Arrangement : std::uint8_t { Full, Band, Pads, Solo, Drive, Duet, Groove };

// The musical time of an area in a demo size.
struct AreaTiming {
    double phrase; // four bars: the chord progression once, two clips
    double bar;    // one bar: a stinger
};

AreaTiming TimingOf(const AreaStyle& style, DemoSize size);

// The sequence file of a track. The variation turns the order of the main melody.
SequenceSpec ArrangeSequence(std::string_view trackId, Arrangement arrangement, unsigned variation,
                             const AreaTiming& timing, std::uint16_t projectId);

} // namespace vorlane::tools

#pragma once

#include "tools/demo/MusicStyle.h"
#include "tools/demo/SynthVoices.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Writes the notes of short, bar-aligned clips in an area's key, tempo and harmony.
namespace vorlane::tools {

enum class ClipKind : std::uint8_t { Pad, Bass, Arpeggio, Bells, Plucks, Percussion, Stinger };

inline constexpr std::array kClipKinds{ClipKind::Pad,    ClipKind::Bass,   ClipKind::Arpeggio,
                                       ClipKind::Bells,  ClipKind::Plucks, ClipKind::Percussion,
                                       ClipKind::Stinger};

std::string_view ClipKindName(ClipKind kind); // "pad", "bass", ...
int ClipBars(ClipKind kind);
double ClipSeconds(const AreaStyle& style, ClipKind kind);
// Pads are made to be played back to back (the first half of the progression, then a
// second half); every other clip is a one-shot whose notes all die away inside it.
bool IsLoopClip(ClipKind kind);

// Bells and plucks from this variant on play a breakdown's sparse line instead of the motif
// (2: the first half of the progression, 3: the second).
inline constexpr std::uint32_t kFirstSparseVariant = 2;

// The notes of one clip. The variant picks where in the chord progression the clip starts
// (four-bar clips: an even variant the first four chords, an odd one the last four) and
// seeds its melodies; pads, basses and percussion have variants of their own beyond the
// first pair (a pad's second half three textures: variants 1, 3 and 5; a bass three lines,
// pairs 0-1, 2-3, 4-5; percussion four grooves, the last, 3, ending the phrase on a stop).
std::vector<Note> ComposeClip(const AreaStyle& style, ClipKind kind, std::uint32_t variant);

} // namespace vorlane::tools

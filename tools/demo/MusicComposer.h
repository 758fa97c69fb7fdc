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
// Pads and percussion are made to be repeated back to back (the pads of a progression one
// after the other); the others are one-shots whose notes all die away inside the clip.
bool IsLoopClip(ClipKind kind);

// The notes of one clip. The variant picks where in the chord progression the clip starts
// (four-bar clips: variants 0 and 1 together play the eight chords) and seeds its melodies.
std::vector<Note> ComposeClip(const AreaStyle& style, ClipKind kind, std::uint32_t variant);

} // namespace vorlane::tools

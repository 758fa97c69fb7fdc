#pragma once

#include "tools/demo/MusicComposer.h"
#include "tools/demo/MusicStyle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Generated music for the demo soundtrack: short clips of pads, bass, arpeggios, bells,
// plucks, soft percussion and stingers in the key and tempo of an area of the game. The same
// arguments always give the same samples.
namespace vorlane::tools {

struct ClipFormat {
    std::uint32_t sampleRate; // 8000 to 192000 Hz
    std::uint16_t channels;   // 1 or 2
};

std::size_t ClipFrames(const AreaStyle& style, ClipKind kind, std::uint32_t sampleRate);

// Interleaved 16-bit samples, ClipFrames() frames, peaking between -13 and -10 dBFS by kind so
// that all families of an area played together still peak below -1 dBFS (a stinger, heard
// alone, peaks at -6 dBFS).
// Every clip but a pad starts and ends at silence. Pads are halves of the progression: the
// first (variant 0) starts at silence and ends in the middle of its last chord, which every
// second half (variants 1, 3, 5: three textures) goes on with, ending on a release.
// Throws std::invalid_argument on a format outside the ranges above.
std::vector<std::int16_t> RenderClip(const AreaStyle& style, ClipKind kind, ClipFormat format,
                                     std::uint32_t variant = 0);
// The pads of the progression: its first half, then its second half in each of the three
// textures (the clips of variants 0, 1, 3 and 5).
std::array<std::vector<std::int16_t>, 4> RenderPadHalves(const AreaStyle& style, ClipFormat format);

} // namespace vorlane::tools

#pragma once

#include "export/AudioFileWriter.h"

#include <cstdint>
#include <string_view>

namespace vorlane {

// Loudness references of exported files, and the tags that carry them:
// ReplayGain for most formats, R128 gains for Opus, whose players read no other.
constexpr double kReplayGainReference = -18; // LUFS
constexpr double kPeakCeiling = -1;          // dBTP, for --normalize
constexpr double kOpusReference = -23;       // LUFS, R128_*_GAIN of Opus files

// Opus gains in 1/256 dB, as the header and R128_* tags hold them.
std::int32_t OpusGainOf(double Loudness);

// KIND is "TRACK" or "ALBUM". Nothing is added for a loudness that could not be
// measured (silent or too short).
void AddReplayGain(AudioTags& Tags, std::string_view Kind, double Loudness, double Peak);
// Relative to the gain the Opus header already applies.
void AddR128Gain(AudioTags& Tags, std::string_view Kind, double Loudness, std::int32_t HeaderGain);

} // namespace vorlane

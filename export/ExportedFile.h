#pragma once

#include "export/AudioFileWriter.h"
#include "export/ExportSettings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vorlane {

// What every exported file shares, a track of the album or a stem.

// TITLE, ARTIST, ALBUMARTIST, ALBUM, TRACKNUMBER, TRACKTOTAL, GENRE, and DATE
// when the settings give one.
AudioTags FileTags(const ExportSettings& Settings, std::string_view Title, std::size_t Number,
                   std::size_t Total);
// The settings' file options with the cover, and the Ogg serial moved on by
// the file's place.
AudioFileOptions FileOptions(const ExportSettings& Settings, std::uint32_t Place);
// The gain in dB that --normalize gives a track of this loudness and true
// peak (0 without it, or for a loudness that could not be measured).
double NormalizingGain(const ExportSettings& Settings, double Loudness, double TruePeak);
// KIND's loudness values as the format carries them: R128 gains for Opus,
// relative to the header's gain; ReplayGain otherwise.
void AddGainTags(AudioTags& Tags, AudioFormat Format, std::string_view Kind, double Loudness,
                 double Peak, std::int32_t HeaderGain);

// Writes 16-bit frames to a file, scaled by a gain factor.
class ScaledWriter {
public:
    ScaledWriter(AudioFileWriter& Writer, double Scale)
        : writer_(Writer), scale_(Scale / 32768.0) {}
    void Write(std::span<const std::int16_t> Frames);

private:
    AudioFileWriter& writer_;
    double scale_;
    std::vector<float> block_;
};

} // namespace vorlane

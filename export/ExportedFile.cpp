/*
 * Builds the tags, options and gain that go with an exported file, and scales its samples on their
 * way to the writer. The gain is worked out in decibels from measured loudness and peak, while
 * ScaledWriter takes a linear factor.
 */
#include "export/ExportedFile.h"

#include "export/GainTags.h"
#include "export/Loudness.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vorlane {

AudioTags FileTags(const ExportSettings& Settings, std::string_view Title, std::size_t Number,
                   std::size_t Total) {
    AudioTags tags{{"TITLE", std::string(Title)},
                   {"ARTIST", Settings.artist},
                   {"ALBUMARTIST", Settings.artist},
                   {"ALBUM", Settings.album},
                   {"TRACKNUMBER", std::to_string(Number)},
                   {"TRACKTOTAL", std::to_string(Total)},
                   {"GENRE", "Soundtrack"}};
    if (!Settings.date.empty()) {
        tags.emplace_back("DATE", Settings.date);
    }
    return tags;
}

AudioFileOptions FileOptions(const ExportSettings& Settings, std::uint32_t Place) {
    auto options = Settings.file;
    options.serial += Place;
    // Points into Settings rather than copying the picture, so Settings must outlive the options
    // and whatever still reads them.
    options.cover = Settings.cover ? &*Settings.cover : nullptr;
    return options;
}

double NormalizingGain(const ExportSettings& Settings, double Loudness, double TruePeak) {
    if (!Settings.normalize || !std::isfinite(Loudness)) {
        return 0;
    }
    const double gain = Settings.targetLufs - Loudness;
    // The smaller of what the target asks and what the peak leaves room for: at target -16,
    // loudness -20 and peak 0.8 (-1.94 dB), 4 dB is cut to 0.94.
    return TruePeak > 0 ? std::min(gain, kPeakCeiling - DecibelsOf(TruePeak)) : gain;
}

void AddGainTags(AudioTags& Tags, AudioFormat Format, std::string_view Kind, double Loudness,
                 double Peak, std::int32_t HeaderGain) {
    if (Format == AudioFormat::Opus) {
        AddR128Gain(Tags, Kind, Loudness, HeaderGain);
    } else {
        AddReplayGain(Tags, Kind, Loudness, Peak);
    }
}

void ScaledWriter::Write(std::span<const std::int16_t> Frames) {
    block_.resize(Frames.size());
    std::ranges::transform(Frames, block_.begin(), [this](std::int16_t sample) {
        // scale_ already holds the division by 32768, so full scale becomes 1.0 times the gain.
        return static_cast<float>(sample * scale_);
    });
    writer_.Write(block_);
}

} // namespace vorlane

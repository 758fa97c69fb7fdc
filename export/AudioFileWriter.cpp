/*
 * Translates between audio formats and their names, opens the writer for a format, and converts
 * float samples to integers. One table serves both directions, so a name that is parsed is also
 * the extension given back.
 */
#include "export/AudioFileWriter.h"

#include "archive/TextHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorlane {
namespace {

struct FormatName {
    AudioFormat format;
    std::string_view name;
};
constexpr std::array kFormatNames{
    FormatName{AudioFormat::Flac, "flac"}, FormatName{AudioFormat::Opus, "opus"},
    FormatName{AudioFormat::Ogg, "ogg"}, FormatName{AudioFormat::Wav, "wav"}};

} // namespace

std::optional<AudioFormat> ParseAudioFormat(std::string_view name) {
    for (const auto& entry : kFormatNames) {
        if (EqualsIgnoringAsciiCase(entry.name, name)) {
            return entry.format;
        }
    }
    return std::nullopt;
}

std::string_view ExtensionOf(AudioFormat format) {
    // The search result is used unchecked, so each AudioFormat value needs an entry in
    // kFormatNames; a new format also needs a case in OpenAudioFile.
    return std::ranges::find(kFormatNames, format, &FormatName::format)->name;
}

std::unique_ptr<AudioFileWriter> OpenAudioFile(AudioFormat format, const std::string& path,
                                               const AudioTags& tags,
                                               const AudioFileOptions& options) {
    switch (format) {
    case AudioFormat::Flac:
        return OpenFlacFile(path, tags, options);
    case AudioFormat::Opus:
        return OpenOpusFile(path, tags, options);
    case AudioFormat::Ogg:
        return OpenVorbisFile(path, tags, options);
    case AudioFormat::Wav:
        return OpenTaggedWavFile(path, tags, options);
    }
    return nullptr;
}

std::int32_t QuantizeSample(float sample, int bitsPerSample) {
    // For 16 bits the scale is 32768: 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 would
    // give 32768 and is clamped to 32767. Clamping comes before the cast because converting an
    // out-of-range double to an integer is undefined. Doubles hold the limits exactly even at 32
    // bits.
    const double scale = std::ldexp(1.0, bitsPerSample - 1);
    const double value = std::nearbyint(static_cast<double>(sample) * scale);
    return static_cast<std::int32_t>(std::clamp(value, -scale, scale - 1));
}

} // namespace vorlane

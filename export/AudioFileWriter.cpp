#include "export/AudioFileWriter.h"

#include "archive/TextHelpers.h"

#include <algorithm>
#include <array>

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
    // This runs for every sample written: a shift and plain arithmetic, no library call.
    const auto scale = static_cast<double>(std::int32_t{1} << (bitsPerSample - 1));
    const double value = std::clamp(static_cast<double>(sample) * scale, -scale, scale - 1);
    // Adding 1.5 * 2^52 leaves no fraction bits: the sum rounds to the nearest
    // integer, ties to even, as nearbyint does in the default rounding mode.
    constexpr double kRounder = 0x1.8p52;
    return static_cast<std::int32_t>((value + kRounder) - kRounder);
}

} // namespace vorlane

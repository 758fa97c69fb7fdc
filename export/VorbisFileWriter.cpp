/*
 * Writes an audio file as Ogg Vorbis, joining an encoder to an output file behind the
 * AudioFileWriter interface. Samples given to Write go to stream_, which hands its encoded bytes
 * to a callback that writes them to file_. Finish must come last, since it ends the stream and
 * closes the file.
 */
#include "export/AudioFileWriter.h"

#include "audio/output/AudioOutput.h"
#include "export/CoverPicture.h"
#include "export/OggVorbisStream.h"
#include "export/OutputFile.h"

#include <stdexcept>

namespace vorlane {
namespace {

constexpr double kDefaultQuality = 5; // about 160 kbit/s

// The file's quality scale, -1 to 10, is libvorbisenc's times ten.
float VorbisQuality(const AudioFileOptions& options) {
    const double quality = options.quality.value_or(kDefaultQuality);
    if (quality < -1 || quality > 10) {
        throw std::invalid_argument("the Vorbis quality must be -1 to 10");
    }
    // An unset quality gives 5 / 10 = 0.5; the limits -1 and 10 give -0.1 and 1.0.
    return static_cast<float>(quality / 10);
}

AudioTags WithCover(AudioTags tags, const CoverPicture* cover) {
    if (cover != nullptr) {
        tags.emplace_back("METADATA_BLOCK_PICTURE", MetadataBlockPicture(*cover));
    }
    return tags;
}

class VorbisFileWriter final : public AudioFileWriter {
public:
    VorbisFileWriter(const std::string& path, const AudioTags& tags,
                     const AudioFileOptions& options)
        : file_(path), stream_(2, audio::kOutputRate, VorbisQuality(options), options.serial,
                               WithCover(tags, options.cover),
                               [this](std::span<const std::byte> bytes) { file_.Write(bytes); }) {}

    void Write(std::span<const float> interleavedStereo) override {
        stream_.Write(interleavedStereo);
    }

    void Finish() override {
        // Before Close, so that bytes the encoder hands over while finishing still reach the file.
        stream_.Finish();
        file_.Close();
    }

private:
    // Declared before stream_, so it is constructed first and destroyed last: the callback held by
    // stream_ refers to it.
    OutputFile file_;
    OggVorbisStream stream_;
};

} // namespace

std::unique_ptr<AudioFileWriter> OpenVorbisFile(const std::string& path, const AudioTags& tags,
                                                const AudioFileOptions& options) {
    return std::make_unique<VorbisFileWriter>(path, tags, options);
}

} // namespace vorlane

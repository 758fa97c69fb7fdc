/*
 * Writes stereo float samples to a FLAC file through libFLAC++, and can append tags to a finished
 * one. The constructor lays out the metadata and opens the file, Write quantizes and encodes each
 * block, and Finish completes the stream and reports failure. AddFlacTags works separately on the
 * file at a path, for values known only after encoding, and relies on the padding the writer
 * reserved.
 */
#include "export/AudioFileWriter.h"

#include "audio/output/AudioOutput.h"
#include "export/CoverPicture.h"

#include <FLAC++/encoder.h>
#include <FLAC++/metadata.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace vorlane {
namespace {

constexpr std::uint32_t kCompressionLevel = 5; // flac's own default
// Room to retag the file later without rewriting the audio.
constexpr std::uint32_t kPaddingBytes = 4096;

class FlacFileWriter final : public AudioFileWriter {
public:
    // The setters must all come before init, which fixes the stream's format and writes the
    // metadata. The order of the blocks in the vector is their order in the file.
    FlacFileWriter(const std::string& path, const AudioTags& tags, const AudioFileOptions& options)
        : path_(path), bits_(options.bitsPerSample) {
        if (bits_ != 16 && bits_ != 24) {
            throw std::invalid_argument("FLAC files are written with 16 or 24 bits per sample");
        }
        for (const auto& [field, value] : tags) {
            comments_.append_comment(
                FLAC::Metadata::VorbisComment::Entry(field.c_str(), value.c_str()));
        }
        padding_.set_length(kPaddingBytes);
        std::vector<FLAC::Metadata::Prototype*> metadata{&comments_};
        if (options.cover != nullptr) {
            SetPicture(*options.cover);
            metadata.push_back(&picture_);
        }
        // Padding goes last, where a later chain.write can shrink it to make up for tags that have
        // grown.
        metadata.push_back(&padding_);
        encoder_.set_channels(2);
        encoder_.set_bits_per_sample(static_cast<std::uint32_t>(bits_));
        encoder_.set_sample_rate(audio::kOutputRate);
        encoder_.set_compression_level(kCompressionLevel);
        // The encoder keeps using the metadata blocks until it finishes, so they are members,
        // declared before encoder_ and thus destroyed after it. A local block here would dangle.
        encoder_.set_metadata(metadata.data(), static_cast<std::uint32_t>(metadata.size()));
        if (encoder_.init(path) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
            Fail("cannot create");
        }
    }
    ~FlacFileWriter() override {
        if (!finished_) {
            // Reached when a writer is dropped without Finish, as when an exception unwinds. The
            // result is ignored because a destructor must not throw.
            encoder_.finish();
        }
    }
    FlacFileWriter(const FlacFileWriter&) = delete;
    FlacFileWriter& operator=(const FlacFileWriter&) = delete;

    void Write(std::span<const float> interleavedStereo) override {
        samples_.resize(interleavedStereo.size());
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            // libFLAC takes each sample as a 32-bit integer whatever the depth, so the values are
            // quantized to bits_ but stored in FLAC__int32.
            samples_[i] = QuantizeSample(interleavedStereo[i], bits_);
        }
        // The count is per channel, not per value: 2048 interleaved samples are 1024 frames.
        if (!encoder_.process_interleaved(samples_.data(),
                                          static_cast<std::uint32_t>(samples_.size() / 2))) {
            Fail("cannot write");
        }
    }

    void Finish() override {
        // Set before the attempt, so that when finish fails and Fail throws, the destructor does
        // not finish the encoder a second time.
        finished_ = true;
        if (!encoder_.finish()) {
            Fail("cannot finish");
        }
    }

private:
    void SetPicture(const CoverPicture& cover) {
        picture_.set_type(FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER);
        picture_.set_width(cover.width);
        picture_.set_height(cover.height);
        picture_.set_depth(cover.depth);
        // 0 marks a picture without an indexed palette.
        picture_.set_colors(0);
        // These setters return false when they cannot allocate their copy, hence bad_alloc.
        if (!picture_.set_mime_type("image/png") ||
            !picture_.set_description(reinterpret_cast<const FLAC__byte*>("")) ||
            !picture_.set_data(const_cast<FLAC__byte*>(cover.png.data()), // copied
                               static_cast<FLAC__uint32>(cover.png.size()))) {
            throw std::bad_alloc();
        }
    }

    [[noreturn]] void Fail(const char* what) {
        throw std::runtime_error(std::string(what) + " " + path_ + ": " +
                                 encoder_.get_state().resolved_as_cstring(encoder_));
    }

    std::string path_;
    int bits_;
    FLAC::Metadata::VorbisComment comments_;
    FLAC::Metadata::Picture picture_;
    FLAC::Metadata::Padding padding_;
    FLAC::Encoder::File encoder_;
    std::vector<FLAC__int32> samples_;
    bool finished_ = false;
};

} // namespace

void AddFlacTags(const std::string& path, const AudioTags& tags) {
    FLAC::Metadata::Chain chain;
    const auto fail = [&](const char* what) {
        throw std::runtime_error(std::string(what) + " " + path + ": " +
                                 chain.status().as_cstring());
    };
    if (!chain.read(path.c_str())) {
        fail("cannot read the tags of");
    }
    FLAC::Metadata::Iterator blocks;
    blocks.init(chain);
    do {
        // In a do-while, continue jumps to the condition, so blocks.next() still advances.
        if (blocks.get_block_type() != FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            continue;
        }
        // The caller owns the returned wrapper, while the block itself stays in the chain.
        // Deleting the wrapper therefore keeps the appended comments for chain.write to store.
        const std::unique_ptr<FLAC::Metadata::Prototype> block(blocks.get_block());
        auto* comments = dynamic_cast<FLAC::Metadata::VorbisComment*>(block.get());
        for (const auto& [field, value] : tags) {
            if (comments == nullptr ||
                !comments->append_comment(
                    FLAC::Metadata::VorbisComment::Entry(field.c_str(), value.c_str()))) {
                throw std::bad_alloc();
            }
        }
        // A FLAC stream has at most one comment block, so the search ends here.
        break;
    } while (blocks.next());
    // While the added tags fit in the padding, the file keeps its size and the audio stays where
    // it is.
    if (!chain.write(/*use_padding=*/true)) {
        fail("cannot write the tags of");
    }
}

std::unique_ptr<AudioFileWriter> OpenFlacFile(const std::string& path, const AudioTags& tags,
                                              const AudioFileOptions& options) {
    return std::make_unique<FlacFileWriter>(path, tags, options);
}

} // namespace vorlane

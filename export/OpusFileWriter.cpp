#include "export/AudioFileWriter.h"

#include "audio/output/AudioOutput.h"
#include "export/CoverPicture.h"

#include <opus/opusenc.h>

#include <stdexcept>

namespace vorlane {
namespace {

constexpr double kDefaultKbits = 160;
constexpr double kMinKbits = 6;
constexpr double kMaxKbits = 512;
constexpr int kFrontCover = 3; // picture type
// Room after the comments for the loudness tags that AddOpusGains adds.
constexpr int kCommentPadding = 512;

struct CommentsDeleter {
    void operator()(OggOpusComments* comments) const { ope_comments_destroy(comments); }
};
struct EncoderDeleter {
    void operator()(OggOpusEnc* encoder) const { ope_encoder_destroy(encoder); }
};

class OpusFileWriter final : public AudioFileWriter {
public:
    OpusFileWriter(const std::string& path, const AudioTags& tags, const AudioFileOptions& options)
        : path_(path) {
        const double kbits = options.quality.value_or(kDefaultKbits);
        if (kbits < kMinKbits || kbits > kMaxKbits) {
            throw std::invalid_argument("the Opus bit rate must be 6 to 512 kbit/s");
        }
        const std::unique_ptr<OggOpusComments, CommentsDeleter> comments(ope_comments_create());
        for (const auto& [field, value] : tags) {
            ope_comments_add(comments.get(), field.c_str(), value.c_str());
        }
        if (options.cover != nullptr) {
            const auto& png = options.cover->png;
            Check(ope_comments_add_picture_from_memory(comments.get(),
                                                       reinterpret_cast<const char*>(png.data()),
                                                       png.size(), kFrontCover, nullptr));
        }
        int error = OPE_OK;
        // libopusenc resamples to Opus's 48 kHz and records 44.1 kHz as the input rate.
        encoder_.reset(ope_encoder_create_file(path.c_str(), comments.get(),
                                               static_cast<opus_int32>(audio::kOutputRate), 2, 0,
                                               &error));
        if (!encoder_) {
            Fail("cannot create", error);
        }
        Check(ope_encoder_ctl(encoder_.get(), OPE_SET_SERIALNO(static_cast<int>(options.serial))));
        Check(ope_encoder_ctl(encoder_.get(), OPE_SET_COMMENT_PADDING(kCommentPadding)));
        Check(ope_encoder_ctl(encoder_.get(),
                              OPUS_SET_BITRATE(static_cast<opus_int32>(kbits * 1000))));
        Check(ope_encoder_ctl(encoder_.get(), OPE_SET_HEADER_GAIN(options.opusOutputGain)));
    }

    void Write(std::span<const float> interleavedStereo) override {
        Check(ope_encoder_write_float(encoder_.get(), interleavedStereo.data(),
                                      static_cast<int>(interleavedStereo.size() / 2)));
    }

    void Finish() override {
        Check(ope_encoder_drain(encoder_.get()));
        encoder_.reset();
    }

private:
    void Check(int result) const {
        if (result != OPE_OK) {
            Fail("cannot write", result);
        }
    }
    [[noreturn]] void Fail(const char* what, int error) const {
        throw std::runtime_error(std::string(what) + " " + path_ + ": " + ope_strerror(error));
    }

    std::string path_;
    std::unique_ptr<OggOpusEnc, EncoderDeleter> encoder_;
};

} // namespace

std::unique_ptr<AudioFileWriter> OpenOpusFile(const std::string& path, const AudioTags& tags,
                                              const AudioFileOptions& options) {
    return std::make_unique<OpusFileWriter>(path, tags, options);
}

} // namespace vorlane

/*
 * Encodes interleaved stereo floats into an Ogg Opus file. Samples pass from Write through the
 * resampler into one reused buffer and on to libopusenc, which hands finished pages back through C
 * callbacks; the first page has its recorded input rate changed on the way to disk. An exception
 * in a callback is stored there and thrown again by the Check that follows the library call.
 * Settings go to the encoder before the first samples, and Finish comes last: it empties the
 * resampler, then the encoder, then closes the file.
 */
#include "export/AudioFileWriter.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/Resampler.h"
#include "export/CoverPicture.h"
#include "export/OpusHeaderEdit.h"
#include "export/OutputFile.h"

#include <opus/opusenc.h>

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorlane {
namespace {

constexpr double kDefaultKbits = 160;
constexpr double kMinKbits = 6;
constexpr double kMaxKbits = 512;
constexpr int kFrontCover = 3; // picture type
constexpr int kComplexity = 10; // the highest
// Room after the comments for the loudness tags that AddOpusGains adds.
constexpr int kCommentPadding = 512;
constexpr std::uint32_t kOpusRate = 48000;
// Room for one pass of emptying the resampler; Finish repeats until nothing comes, so this sets
// the number of passes, not the result.
constexpr std::size_t kFlushFrames = 4096;

struct CommentsDeleter {
    void operator()(OggOpusComments* comments) const { ope_comments_destroy(comments); }
};
struct EncoderDeleter {
    void operator()(OggOpusEnc* encoder) const { ope_encoder_destroy(encoder); }
};

// The file under libopusenc's callbacks. The encoder gets 48 kHz, resampled
// here; the identification header, its first page, records the source's rate
// all the same. A failure goes back to libopusenc as an error code, and its
// exception waits here for the caller.
class OpusPages {
public:
    explicit OpusPages(std::string path) : file_(std::move(path)) {}

    static const OpusEncCallbacks* Callbacks() {
        static constexpr OpusEncCallbacks kCallbacks{&OpusPages::Write, &OpusPages::Close};
        return &kCallbacks;
    }

    // Clears the stored exception as it throws, so a failure is reported once.
    void Rethrow() {
        if (failure_) {
            std::rethrow_exception(std::exchange(failure_, nullptr));
        }
    }
    void Close() { file_.Close(); }

private:
    // An exception must not unwind through libopusenc's C frames, so it stops here and a nonzero
    // result tells the library that the write failed.
    static int Write(void* self, const unsigned char* data, opus_int32 size) noexcept {
        auto& pages = *static_cast<OpusPages*>(self);
        try {
            pages.Write(std::span(data, static_cast<std::size_t>(size)));
            return 0;
        } catch (...) {
            pages.failure_ = std::current_exception();
            return 1;
        }
    }
    static int Close(void* /*self*/) noexcept { return 0; } // Finish closes, to see errors

    void Write(std::span<const unsigned char> page) {
        if (headWritten_) {
            file_.Write(page.data(), page.size());
            return;
        }
        // The page arrives as const, so a copy is edited. A rate change also changes the page's
        // checksum, so it has to be made before the bytes reach the file.
        std::vector<unsigned char> head(page.begin(), page.end());
        if (!SetOpusInputRate(head, audio::kOutputRate)) {
            throw std::logic_error("libopusenc began without an identification header");
        }
        file_.Write(head.data(), head.size());
        headWritten_ = true;
    }

    OutputFile file_;
    bool headWritten_ = false;
    std::exception_ptr failure_;
};

class OpusFileWriter final : public AudioFileWriter {
public:
    OpusFileWriter(const std::string& path, const AudioTags& tags, const AudioFileOptions& options)
        : path_(path), pages_(path), resampler_(audio::kOutputRate, kOpusRate, 2) {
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
        // &pages_ comes back as self in each callback, so pages_ has to stay at this address while
        // the encoder lives.
        encoder_.reset(ope_encoder_create_callbacks(OpusPages::Callbacks(), &pages_, comments.get(),
                                                    kOpusRate, 2, 0, &error));
        if (!encoder_) {
            Fail("cannot create", error);
        }
        // Serial number, padding and gain are part of the header pages, which go out with the
        // first samples; set later, they would be refused.
        Check(ope_encoder_ctl(encoder_.get(), OPE_SET_SERIALNO(static_cast<int>(options.serial))));
        Check(ope_encoder_ctl(encoder_.get(), OPE_SET_COMMENT_PADDING(kCommentPadding)));
        // libopus counts in bits per second: the default of 160 becomes 160000.
        Check(ope_encoder_ctl(encoder_.get(),
                              OPUS_SET_BITRATE(static_cast<opus_int32>(kbits * 1000))));
        // What ffmpeg's libopus encoder does by default (libopus's own: 9, constrained).
        Check(ope_encoder_ctl(encoder_.get(), OPUS_SET_COMPLEXITY(kComplexity)));
        Check(ope_encoder_ctl(encoder_.get(), OPUS_SET_VBR_CONSTRAINT(0)));
        Check(ope_encoder_ctl(encoder_.get(), OPE_SET_HEADER_GAIN(options.opusOutputGain)));
    }

    void Write(std::span<const float> interleavedStereo) override {
        while (!interleavedStereo.empty()) {
            // Process may take less than it is offered, so the rest goes round again; consumed
            // counts frames, hence two samples for each.
            const auto done = resampler_.Process(
                interleavedStereo, Room(resampler_.OutputFor(interleavedStereo.size() / 2)), false);
            interleavedStereo = interleavedStereo.subspan(2 * done.consumed);
            Encode(done.produced);
        }
    }

    void Finish() override {
        // What the filter holds: in all, the input's length at 48 kHz, rounded.
        for (;;) {
            const auto produced = resampler_.Process({}, Room(kFlushFrames), true).produced;
            if (produced == 0) {
                break;
            }
            Encode(produced);
        }
        // Draining sends the last pages through the callback, so the file has to be open until it
        // is done.
        Check(ope_encoder_drain(encoder_.get()));
        encoder_.reset();
        pages_.Close();
    }

private:
    // The span and the data in it last until the next call, so what was produced is encoded before
    // Room is called again.
    std::span<float> Room(std::size_t frames) {
        resampled_.resize(2 * frames);
        return resampled_;
    }
    void Encode(std::size_t frames) {
        if (frames > 0) {
            Check(ope_encoder_write_float(encoder_.get(), resampled_.data(),
                                          static_cast<int>(frames)));
        }
    }
    void Check(int result) {
        // The stored exception goes first: it says what went wrong with the file, while the
        // library's code only reports that a callback failed.
        pages_.Rethrow();
        if (result != OPE_OK) {
            Fail("cannot write", result);
        }
    }
    [[noreturn]] void Fail(const char* what, int error) const {
        throw std::runtime_error(std::string(what) + " " + path_ + ": " + ope_strerror(error));
    }

    std::string path_;
    OpusPages pages_;
    audio::Resampler resampler_;
    std::vector<float> resampled_;
    std::unique_ptr<OggOpusEnc, EncoderDeleter> encoder_; // before pages_ goes
};

} // namespace

std::unique_ptr<AudioFileWriter> OpenOpusFile(const std::string& path, const AudioTags& tags,
                                              const AudioFileOptions& options) {
    return std::make_unique<OpusFileWriter>(path, tags, options);
}

} // namespace vorlane

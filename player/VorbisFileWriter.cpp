/*
 * Encodes interleaved stereo floats to Vorbis in an Ogg stream and writes it page by page. The
 * constructor sets up the encoder and writes the headers; Write then feeds samples, and Drain
 * moves finished blocks through packets into pages. Finish must come last: it ends the stream,
 * writes the pages still held back and closes the file.
 */
#include "player/AudioFileWriter.h"

#include "audio/output/AudioOutput.h"
#include "player/OutputFile.h"

#include <vorbis/vorbisenc.h>

#include <stdexcept>

namespace vorlane {
namespace {

constexpr double kDefaultQuality = 5; // about 160 kbit/s

class VorbisFileWriter final : public AudioFileWriter {
public:
    VorbisFileWriter(const std::string& path, const AudioTags& tags,
                     const AudioFileOptions& options)
        : file_(path) {
        const double quality = options.quality.value_or(kDefaultQuality);
        if (quality < -1 || quality > 10) {
            throw std::invalid_argument("the Vorbis quality must be -1 to 10");
        }
        vorbis_info_init(&info_);
        // The library's scale is a tenth of the one used here: quality 5 is passed as 0.5, and the
        // range -1 to 10 becomes -0.1 to 1.
        if (vorbis_encode_init_vbr(&info_, 2, audio::kOutputRate,
                                   static_cast<float>(quality / 10)) != 0) {
            // The destructor does not run when a constructor throws, so the info is released here.
            vorbis_info_clear(&info_);
            throw std::runtime_error("libvorbisenc refuses quality " + std::to_string(quality));
        }
        vorbis_comment_init(&comment_);
        for (const auto& [field, value] : tags) {
            vorbis_comment_add_tag(&comment_, field.c_str(), value.c_str());
        }
        vorbis_analysis_init(&dsp_, &info_);
        vorbis_block_init(&dsp_, &block_);
        ogg_stream_init(&stream_, static_cast<int>(options.serial));
        WriteHeaders();
    }
    // Frees in reverse order of setup, because the block refers to the dsp state and that to the
    // info. It writes nothing, so audio still buffered reaches the file only through Finish.
    ~VorbisFileWriter() override {
        ogg_stream_clear(&stream_);
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
    }
    VorbisFileWriter(const VorbisFileWriter&) = delete;
    VorbisFileWriter& operator=(const VorbisFileWriter&) = delete;

    void Write(std::span<const float> interleavedStereo) override {
        // One frame is a left and a right sample; an odd last float is dropped, so 5 floats give 2
        // frames.
        const auto frames = interleavedStereo.size() / 2;
        if (frames == 0) {
            return; // an empty write would end the stream
        }
        // The encoder lends one buffer per channel, so the interleaved samples are split: frame 3
        // comes from floats 6 and 7.
        float** planes = vorbis_analysis_buffer(&dsp_, static_cast<int>(frames));
        for (std::size_t frame = 0; frame < frames; ++frame) {
            planes[0][frame] = interleavedStereo[2 * frame];
            planes[1][frame] = interleavedStereo[2 * frame + 1];
        }
        vorbis_analysis_wrote(&dsp_, static_cast<int>(frames));
        Drain();
    }

    void Finish() override {
        // A count of zero marks the end of the input, which lets Drain fetch the last blocks.
        vorbis_analysis_wrote(&dsp_, 0);
        Drain();
        ogg_page page;
        // Drain takes only pages that are ready, so a partly filled last page has to be forced
        // out.
        while (ogg_stream_flush(&stream_, &page) != 0) {
            Append(page);
        }
        file_.Close();
    }

private:
    void WriteHeaders() {
        ogg_packet identification;
        ogg_packet comments;
        ogg_packet codebooks;
        vorbis_analysis_headerout(&dsp_, &comment_, &identification, &comments, &codebooks);
        ogg_stream_packetin(&stream_, &identification);
        ogg_stream_packetin(&stream_, &comments);
        ogg_stream_packetin(&stream_, &codebooks);
        ogg_page page;
        // Flushing closes the header pages, as Vorbis in Ogg requires the first audio packet to
        // begin on a fresh page.
        while (ogg_stream_flush(&stream_, &page) != 0) {
            Append(page);
        }
    }
    void Drain() {
        while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
            // No packet is taken here, since the bitrate manager hands them out below.
            vorbis_analysis(&block_, nullptr);
            vorbis_bitrate_addblock(&block_);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp_, &packet) != 0) {
                ogg_stream_packetin(&stream_, &packet);
                ogg_page page;
                // Packets that do not yet fill a page stay in stream_ for a later call.
                while (ogg_stream_pageout(&stream_, &page) != 0) {
                    Append(page);
                }
            }
        }
    }
    void Append(const ogg_page& page) {
        file_.Write(page.header, static_cast<std::size_t>(page.header_len));
        file_.Write(page.body, static_cast<std::size_t>(page.body_len));
    }

    OutputFile file_;
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    ogg_stream_state stream_{};
};

} // namespace

std::unique_ptr<AudioFileWriter> OpenVorbisFile(const std::string& path, const AudioTags& tags,
                                                const AudioFileOptions& options) {
    return std::make_unique<VorbisFileWriter>(path, tags, options);
}

} // namespace vorlane

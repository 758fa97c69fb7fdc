#include "tools/writers/OggVorbisEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace vorlane::tools {
namespace {

constexpr int kSerialNumber = 0x564C5231; // fixed, so the bytes repeat
constexpr std::size_t kChunkFrames = 1024;

// The libvorbis and libogg encoder state, cleared in reverse order of setup.
class Encoder {
public:
    Encoder(int channels, std::uint32_t rate, float quality) : channels_(channels) {
        vorbis_info_init(&info_);
        if (vorbis_encode_init_vbr(&info_, channels, static_cast<long>(rate), quality) != 0) {
            vorbis_info_clear(&info_);
            throw std::invalid_argument("libvorbisenc rejects these channels, rate or quality");
        }
        vorbis_comment_init(&comment_);
        vorbis_analysis_init(&dsp_, &info_);
        vorbis_block_init(&dsp_, &block_);
        ogg_stream_init(&stream_, kSerialNumber);
    }
    ~Encoder() {
        ogg_stream_clear(&stream_);
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void WriteHeaders() {
        ogg_packet identification;
        ogg_packet comments;
        ogg_packet codebooks;
        vorbis_analysis_headerout(&dsp_, &comment_, &identification, &comments, &codebooks);
        ogg_stream_packetin(&stream_, &identification);
        ogg_stream_packetin(&stream_, &comments);
        ogg_stream_packetin(&stream_, &codebooks);
        ogg_page page;
        while (ogg_stream_flush(&stream_, &page) != 0) {
            Append(page);
        }
    }

    // An empty span marks the end of the input.
    void Feed(std::span<const float> interleaved) {
        const auto frames = interleaved.size() / static_cast<std::size_t>(channels_);
        if (frames > 0) {
            float** planes = vorbis_analysis_buffer(&dsp_, static_cast<int>(frames));
            for (std::size_t frame = 0; frame < frames; ++frame) {
                for (int channel = 0; channel < channels_; ++channel) {
                    planes[channel][frame] =
                        interleaved[frame * static_cast<std::size_t>(channels_) +
                                    static_cast<std::size_t>(channel)];
                }
            }
        }
        vorbis_analysis_wrote(&dsp_, static_cast<int>(frames));
        Drain();
    }

    std::vector<std::byte> Take() {
        ogg_page page;
        while (ogg_stream_flush(&stream_, &page) != 0) {
            Append(page);
        }
        return std::move(bytes_);
    }

private:
    void Drain() {
        while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
            vorbis_analysis(&block_, nullptr);
            vorbis_bitrate_addblock(&block_);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp_, &packet) != 0) {
                ogg_stream_packetin(&stream_, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&stream_, &page) != 0) {
                    Append(page);
                }
            }
        }
    }

    void Append(const ogg_page& page) {
        const auto* header = reinterpret_cast<const std::byte*>(page.header);
        const auto* body = reinterpret_cast<const std::byte*>(page.body);
        bytes_.insert(bytes_.end(), header, header + page.header_len);
        bytes_.insert(bytes_.end(), body, body + page.body_len);
    }

    int channels_;
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    ogg_stream_state stream_{};
    std::vector<std::byte> bytes_;
};

} // namespace

std::vector<std::byte> EncodeOggVorbis(std::span<const float> interleaved, int channels,
                                       std::uint32_t rate, float quality) {
    if (channels < 1) {
        throw std::invalid_argument("an Ogg Vorbis file needs at least one channel");
    }
    Encoder encoder(channels, rate, quality);
    encoder.WriteHeaders();
    const auto chunk = kChunkFrames * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < interleaved.size(); at += chunk) {
        encoder.Feed(interleaved.subspan(at, std::min(chunk, interleaved.size() - at)));
    }
    encoder.Feed({});
    return encoder.Take();
}

} // namespace vorlane::tools

/*
 * Runs samples through libvorbisenc and libogg: the encoder's buffer yields blocks, blocks yield
 * packets, and packets fill pages that go to the sink. The constructor sends the header pages,
 * Write sends pages as they fill, and Finish marks the end and sends the rest. Finish must be
 * called once, after the last Write, because the destructor only frees memory.
 */
#include "export/OggVorbisStream.h"

#include <stdexcept>

namespace vorlane {

OggVorbisStream::OggVorbisStream(int channels, std::uint32_t rate, float quality,
                                 std::uint32_t serial, const Comments& comments, PageSink sink)
    : channels_(channels), sink_(std::move(sink)) {
    if (channels < 1) {
        throw std::invalid_argument("an Ogg Vorbis stream needs at least one channel");
    }
    vorbis_info_init(&info_);
    if (vorbis_encode_init_vbr(&info_, channels, static_cast<long>(rate), quality) != 0) {
        // The destructor does not run when the constructor throws, so info_ is cleared here.
        vorbis_info_clear(&info_);
        throw std::invalid_argument("libvorbisenc rejects these channels, rate or quality");
    }
    vorbis_comment_init(&comment_);
    for (const auto& [field, value] : comments) {
        vorbis_comment_add_tag(&comment_, field.c_str(), value.c_str());
    }
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    ogg_stream_init(&stream_, static_cast<int>(serial));

    ogg_packet identification;
    ogg_packet commentPacket;
    ogg_packet codebooks;
    vorbis_analysis_headerout(&dsp_, &comment_, &identification, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream_, &identification);
    ogg_stream_packetin(&stream_, &commentPacket);
    ogg_stream_packetin(&stream_, &codebooks);
    // Forces the headers out so that audio starts on a fresh page, as Ogg Vorbis requires. The
    // sink is therefore called before the constructor returns.
    Flush();
}

OggVorbisStream::~OggVorbisStream() {
    // Reverse order of initialisation, since the later structures refer to the earlier ones.
    ogg_stream_clear(&stream_);
    vorbis_block_clear(&block_);
    vorbis_dsp_clear(&dsp_);
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
}

void OggVorbisStream::Write(std::span<const float> interleaved) {
    const auto channels = static_cast<std::size_t>(channels_);
    const auto frames = interleaved.size() / channels;
    if (frames == 0) {
        return; // an empty write would end the stream
    }
    // The encoder wants one array per channel. In stereo, interleaved sample 5 goes to
    // planes[1][2].
    float** planes = vorbis_analysis_buffer(&dsp_, static_cast<int>(frames));
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            planes[channel][frame] = interleaved[frame * channels + channel];
        }
    }
    vorbis_analysis_wrote(&dsp_, static_cast<int>(frames));
    Drain();
}

void OggVorbisStream::Finish() {
    // Zero frames tells the encoder that the input has ended, so that Drain gets the last blocks.
    vorbis_analysis_wrote(&dsp_, 0);
    Drain();
    Flush();
}

void OggVorbisStream::Drain() {
    // One write may complete no block or several, so each stage is emptied before the next block
    // is asked for.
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

void OggVorbisStream::Flush() {
    ogg_page page;
    // Unlike pageout in Drain, flush also gives out a page that is not yet full.
    while (ogg_stream_flush(&stream_, &page) != 0) {
        Append(page);
    }
}

void OggVorbisStream::Append(const ogg_page& page) {
    // Both spans point into libogg's own buffers, which later calls reuse, so the sink must use or
    // copy the bytes before it returns.
    sink_({reinterpret_cast<const std::byte*>(page.header),
           static_cast<std::size_t>(page.header_len)});
    sink_({reinterpret_cast<const std::byte*>(page.body), static_cast<std::size_t>(page.body_len)});
}

} // namespace vorlane

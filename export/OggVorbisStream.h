#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace vorlane {

// libvorbisenc and libogg as one Ogg Vorbis stream (VBR): the three header
// packets at construction, then the pages of what is written, handed to a sink
// in order. The same input, quality and serial number give the same bytes.
class OggVorbisStream {
public:
    // Receives each page's bytes (header, then body) as it is complete.
    using PageSink = std::function<void(std::span<const std::byte>)>;
    using Comments = std::vector<std::pair<std::string, std::string>>;

    // Quality -0.1 to 1; throws std::invalid_argument when libvorbisenc refuses
    // the channels, rate or quality.
    OggVorbisStream(int channels, std::uint32_t rate, float quality, std::uint32_t serial,
                    const Comments& comments, PageSink sink);
    ~OggVorbisStream();
    OggVorbisStream(const OggVorbisStream&) = delete;
    OggVorbisStream& operator=(const OggVorbisStream&) = delete;

    // Interleaved float samples (-1..1), whole frames.
    void Write(std::span<const float> interleaved);
    // Ends the stream and hands over its last pages.
    void Finish();

private:
    void Drain();
    void Append(const ogg_page& page);
    void Flush();

    int channels_;
    PageSink sink_;
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    ogg_stream_state stream_{};
};

} // namespace vorlane

/*
 * Decodes exported FLAC, Opus, Vorbis and WAV files into one common form, so that tests can
 * compare tags and samples whatever the format. ReadAudioFile picks a reader by extension, and
 * each reader fills a ReadBack of its own and returns it. The three compressed formats pass their
 * comments through AddComment, while the WAV reader maps its INFO fields to the same tag names.
 * Samples are appended left then right, so the readers expect two channels. A file that cannot be
 * opened ends in a std::runtime_error.
 */
#pragma once

#include "archive/TextHelpers.h"

#include <FLAC++/decoder.h>
#include <FLAC++/metadata.h>
#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlane::test {

// An exported file read back by the libraries of its format: its tags (names
// in upper case) and its samples, interleaved stereo floats, at the file's rate.
struct ReadBack {
    std::map<std::string, std::string> tags;
    std::vector<float> samples;
    std::uint32_t rate = 0;
    // Stays 0 for Opus and Vorbis, which decode to floats and have no sample width.
    std::uint32_t bits = 0;      // of integer formats
    int outputGain = 0;          // Opus: the header's, 1/256 dB
    std::uint32_t inputRate = 0; // Opus: the source's, as the header records it
    std::size_t Frames() const { return samples.size() / 2; }
};

namespace detail {

// Splits at the first equals sign, so "title=A=B" is stored as TITLE with the value "A=B". A
// comment without one is dropped, and a repeated name keeps its last value.
inline void AddComment(ReadBack& result, std::string_view comment) {
    const auto equals = comment.find('=');
    if (equals != std::string_view::npos) {
        std::string field(comment.substr(0, equals));
        for (auto& c : field) {
            // The cast to unsigned char matters because toupper is undefined for negative values,
            // which bytes above 127 can be in a plain char.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        result.tags[field] = comment.substr(equals + 1);
    }
}

// The library calls write_callback with each decoded block, which is appended to the ReadBack
// given. That object is held by reference and must outlive the reader.
class FlacReader final : public FLAC::Decoder::File {
public:
    explicit FlacReader(ReadBack& result) : result_(result) {}

protected:
    FLAC__StreamDecoderWriteStatus write_callback(const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[]) override {
        // Full scale is 2 to the power of bits - 1: for 16 bits the factor is 1/32768, which turns
        // -32768 into -1.0 and 16384 into 0.5.
        const double scale = std::ldexp(1.0, -static_cast<int>(frame->header.bits_per_sample - 1));
        for (std::uint32_t i = 0; i < frame->header.blocksize; ++i) {
            result_.samples.push_back(static_cast<float>(buffer[0][i] * scale));
            result_.samples.push_back(static_cast<float>(buffer[1][i] * scale));
        }
        result_.rate = frame->header.sample_rate;
        result_.bits = frame->header.bits_per_sample;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    void error_callback(FLAC__StreamDecoderErrorStatus /*status*/) override {
        throw std::runtime_error("FLAC decoding error");
    }

private:
    ReadBack& result_;
};

inline ReadBack ReadFlac(const std::string& path) {
    ReadBack result;
    FLAC::Metadata::VorbisComment* found = nullptr;
    if (FLAC::Metadata::get_tags(path.c_str(), found)) {
        const std::unique_ptr<FLAC::Metadata::VorbisComment> comments(found); // ours now
        for (unsigned i = 0; i < comments->get_num_comments(); ++i) {
            const auto entry = comments->get_comment(i);
            AddComment(result, std::string_view(entry.get_field(), entry.get_field_length()));
        }
    }
    FlacReader reader(result);
    // The second call drives the whole decoding: result is filled by the callback before it
    // returns.
    if (reader.init(path) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !reader.process_until_end_of_stream()) {
        throw std::runtime_error("cannot decode " + path);
    }
    return result;
}

inline ReadBack ReadOpus(const std::string& path) {
    ReadBack result;
    int error = 0;
    OggOpusFile* file = op_open_file(path.c_str(), &error);
    if (file == nullptr) {
        throw std::runtime_error("cannot open " + path);
    }
    result.outputGain = op_head(file, -1)->output_gain;
    result.inputRate = op_head(file, -1)->input_sample_rate;
    const OpusTags* tags = op_tags(file, -1);
    for (int i = 0; i < tags->comments; ++i) {
        AddComment(result, std::string_view(tags->user_comments[i],
                                            static_cast<std::size_t>(tags->comment_lengths[i])));
    }
    // Opusfile decodes at 48 kHz whatever the source's rate was, which is why that one is kept
    // apart in inputRate.
    result.rate = 48000;
    // Room for 5760 stereo frames, 120 ms at 48 kHz, the longest an Opus packet can be.
    std::vector<float> block(2 * 5760);
    int frames = 0;
    // The size passed counts floats, but the result counts frames, hence the doubling when the
    // block is appended. Zero at the end and a negative error both stop the loop.
    while ((frames = op_read_float_stereo(file, block.data(), static_cast<int>(block.size()))) >
           0) {
        result.samples.insert(result.samples.end(), block.begin(), block.begin() + 2 * frames);
    }
    // The head and tags belong to the file object, so they have to be copied out before this.
    op_free(file);
    return result;
}

inline ReadBack ReadVorbis(const std::string& path) {
    ReadBack result;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) {
        throw std::runtime_error("cannot open " + path);
    }
    const vorbis_comment* comments = ov_comment(&file, -1);
    for (int i = 0; i < comments->comments; ++i) {
        AddComment(result, comments->user_comments[i]);
    }
    result.rate = static_cast<std::uint32_t>(ov_info(&file, -1)->rate);
    float** planes = nullptr;
    int section = 0;
    long frames = 0;
    // The planes are the decoder's own buffers, one per channel, and hold good only until the next
    // read, so they are interleaved into samples at once.
    while ((frames = ov_read_float(&file, &planes, 4096, &section)) > 0) {
        for (long i = 0; i < frames; ++i) {
            result.samples.push_back(planes[0][i]);
            result.samples.push_back(planes[1][i]);
        }
    }
    ov_clear(&file);
    return result;
}

// RIFF chunks read by hand: "fmt ", "data" and the "LIST" "INFO" fields.
inline ReadBack ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty and is then refused by the size check below.
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const auto u32 = [&bytes](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    ReadBack result;
    // The RIFF size leaves out the 8 bytes of its own header: a file of 48 bytes must record 40.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || u32(4) + 8 != bytes.size()) {
        throw std::runtime_error("not a whole RIFF file: " + path);
    }
    const std::map<std::string, std::string> fields{{"INAM", "TITLE"},       {"IART", "ARTIST"},
                                                    {"IPRD", "ALBUM"},       {"IGNR", "GENRE"},
                                                    {"ITRK", "TRACKNUMBER"}, {"ICRD", "DATE"}};
    // Chunks start after the 12 bytes of "RIFF", size and form type, and each has an 8-byte header
    // of id and size.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const auto id = bytes.substr(at, 4);
        const auto size = u32(at + 4);
        if (id == "fmt ") {
            // Past the chunk header come the format tag and channel count, 2 bytes each, then the
            // rate. The bit width lies 14 bytes into the body, and its low byte is enough.
            result.rate = u32(at + 12);
            result.bits = static_cast<std::uint8_t>(bytes[at + 22]);
        } else if (id == "data") {
            for (std::size_t i = 0; i + 1 < size; i += 2) {
                std::int16_t sample = 0;
                std::memcpy(&sample, bytes.data() + at + 8 + i, 2);
                result.samples.push_back(static_cast<float>(sample / 32768.0));
            }
        } else if (id == "LIST" && bytes.compare(at + 8, 4, "INFO") == 0) {
            for (std::size_t field = at + 12; field + 8 <= at + 8 + size;) {
                const auto length = u32(field + 4);
                // The length counts the closing zero, which is cut off: a length of 4 gives 3
                // characters. An id not in the table makes at() throw.
                result.tags[fields.at(bytes.substr(field, 4))] =
                    bytes.substr(field + 8, length > 0 ? length - 1 : 0);
                field += 8 + length + length % 2;
            }
        }
        // Chunks are padded to an even length that their size does not count: a size of 5 moves on
        // by 8 + 5 + 1 = 14 bytes. The INFO fields above follow the same rule.
        at += 8 + size + size % 2;
    }
    return result;
}

} // namespace detail

// By the file name's extension.
inline ReadBack ReadAudioFile(const std::string& path) {
    // Without a dot, rfind gives npos and adding 1 wraps to 0, so the whole name is compared. A
    // name that matches none of the three is read as WAV.
    const auto extension = LowerAscii(path.substr(path.rfind('.') + 1));
    if (extension == "flac") {
        return detail::ReadFlac(path);
    }
    if (extension == "opus") {
        return detail::ReadOpus(path);
    }
    if (extension == "ogg") {
        return detail::ReadVorbis(path);
    }
    return detail::ReadWav(path);
}

} // namespace vorlane::test

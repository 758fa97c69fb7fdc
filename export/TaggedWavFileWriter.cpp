/*
 * Writes 16-bit stereo WAV files with the tags after the samples. The constructor builds the tag
 * chunk and puts down a header with a data size of zero, each Write appends a quantized block and
 * counts its bytes, and Finish adds the tags, then goes back and replaces the header with one
 * holding the real sizes. Finish therefore has to come after the last Write, and it closes the
 * file.
 */
#include "export/AudioFileWriter.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/WavHeader.h"
#include "export/OutputFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace vorlane {
namespace {

// The samples and the RIFF size copied in by Finish go out in memory order, and WAV wants the low
// byte first.
static_assert(std::endian::native == std::endian::little, "samples are written as they lie");

// The tags a RIFF INFO list can hold, by their INFO ids.
struct InfoField {
    std::string_view tag;
    std::string_view id;
};
constexpr std::array kInfoFields{InfoField{"TITLE", "INAM"},       InfoField{"ARTIST", "IART"},
                                 InfoField{"ALBUM", "IPRD"},       InfoField{"GENRE", "IGNR"},
                                 InfoField{"TRACKNUMBER", "ITRK"}, InfoField{"DATE", "ICRD"}};

void AppendBytes(std::vector<std::byte>& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    out.insert(out.end(), bytes, bytes + text.size());
}

void AppendUint32(std::vector<std::byte>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::byte>((value >> shift) & 0xFFU));
    }
}

// "LIST" chunk of type "INFO": each field NUL-terminated, padded to an even size.
std::vector<std::byte> InfoList(const AudioTags& tags) {
    std::vector<std::byte> fields;
    for (const auto& [tag, value] : tags) {
        const auto field = std::ranges::find(kInfoFields, tag, &InfoField::tag);
        // A tag without an INFO id is left out of the file; the names must match exactly, case
        // included.
        if (field == kInfoFields.end()) {
            continue;
        }
        // The size counts the NUL but not the padding byte: "Rain" gives 5, so one more zero
        // follows and the field takes 8 + 5 + 1 = 14 bytes.
        const auto size = static_cast<std::uint32_t>(value.size() + 1);
        AppendBytes(fields, field->id);
        AppendUint32(fields, size);
        AppendBytes(fields, value);
        fields.push_back(std::byte{0});
        if (size % 2 != 0) {
            fields.push_back(std::byte{0});
        }
    }
    std::vector<std::byte> list;
    if (fields.empty()) {
        return list;
    }
    AppendBytes(list, "LIST");
    // The 4 is for the "INFO" type, which belongs to the chunk's content.
    AppendUint32(list, static_cast<std::uint32_t>(4 + fields.size()));
    AppendBytes(list, "INFO");
    list.insert(list.end(), fields.begin(), fields.end());
    return list;
}

// 16-bit PCM, the tags in a LIST INFO chunk after the samples (where the sizes
// are known and every reader looks for further chunks).
class TaggedWavFileWriter final : public AudioFileWriter {
public:
    TaggedWavFileWriter(const std::string& path, const AudioTags& tags)
        : file_(path), info_(InfoList(tags)) {
        file_.Write(audio::WavHeader(2, audio::kOutputRate, 16, 0));
    }

    void Write(std::span<const float> interleavedStereo) override {
        samples_.resize(interleavedStereo.size());
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            samples_[i] = static_cast<std::int16_t>(QuantizeSample(interleavedStereo[i], 16));
        }
        file_.Write(samples_.data(), samples_.size() * sizeof(std::int16_t));
        dataBytes_ += samples_.size() * sizeof(std::int16_t);
    }

    void Finish() override {
        // The sizes in the header are 32-bit; the 4096 bytes held back leave room for the header
        // that is added to them below.
        constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max() - 4096;
        if (dataBytes_ + info_.size() > kLimit) {
            throw std::runtime_error("a WAV file holds at most 4 GB");
        }
        file_.Write(info_);
        const auto dataBytes = static_cast<std::uint32_t>(dataBytes_);
        auto header = audio::WavHeader(2, audio::kOutputRate, 16, dataBytes);
        // The RIFF size counts everything after its own first 8 bytes, so the tags must be in it:
        // 1000 bytes of samples and 26 of tags give 1062. WavHeader was told only of the samples.
        const auto riffBytes = static_cast<std::uint32_t>(36 + dataBytes + info_.size());
        std::memcpy(header.data() + 4, &riffBytes, sizeof riffBytes);
        file_.Seek(0);
        file_.Write(header);
        file_.Close();
    }

private:
    OutputFile file_;
    std::vector<std::byte> info_;
    std::vector<std::int16_t> samples_;
    std::uint64_t dataBytes_ = 0;
};

} // namespace

std::unique_ptr<AudioFileWriter> OpenTaggedWavFile(const std::string& path, const AudioTags& tags,
                                                   const AudioFileOptions& /*options*/) {
    return std::make_unique<TaggedWavFileWriter>(path, tags);
}

} // namespace vorlane

/*
 * Parses the chunks once, then delivers the samples as floats in whole frames. Open runs
 * ReadChunks, which notes where the data lies and lets ReadFormat fill in the sample layout;
 * Rewind then moves to the data and sets dataLeft_, which Read counts down. Read continues from
 * the file's current position without seeking, so nothing else may move the underlying file
 * between calls.
 */
#include "audio/output/WavSource.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/SampleLoops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace vorlane::audio {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint32_t kLongestFormatChunk = 40;

// Goes from the last byte to the first, so the first ends up lowest: 44 AC gives 0xAC44.
std::uint32_t Little(std::span<const std::byte> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = (value << 8U) | std::to_integer<std::uint32_t>(bytes[i]);
    }
    return value;
}

bool IsTag(std::span<const std::byte> bytes, const char (&tag)[5]) {
    return std::memcmp(bytes.data(), tag, 4) == 0;
}

} // namespace

SourceResult WavSource::Open(const UserFile& file) {
    std::unique_ptr<WavSource> source(new WavSource(file));
    const int error = source->ReadChunks();
    if (error != kOk) {
        return {nullptr, error};
    }
    return {std::move(source), kOk};
}

// RIFF header, then chunks in any order; "fmt " and "data" are required. The
// data chunk's size is an upper bound: reading stops where the file ends.
int WavSource::ReadChunks() {
    std::array<std::byte, 12> riff{};
    if (file_.Read(riff) != riff.size() || !IsTag(riff, "RIFF") ||
        !IsTag(std::span(riff).subspan(8), "WAVE")) {
        return kErrorFileForm;
    }
    bool haveFormat = false;
    std::optional<std::uint64_t> dataAt;
    // Ends as soon as both chunks are known, so whatever follows them is not looked at.
    while (!haveFormat || !dataAt) {
        std::array<std::byte, 8> chunk{};
        if (file_.Read(chunk) != chunk.size()) {
            return kErrorFileForm;
        }
        const std::uint32_t size = Little(std::span(chunk).subspan(4));
        const std::uint64_t bodyAt = file_.Position();
        if (IsTag(chunk, "fmt ")) {
            if (const int error = ReadFormat(size); error != kOk) {
                return error;
            }
            haveFormat = true;
        } else if (IsTag(chunk, "data")) {
            // Only noted here: if the format comes later, the loop skips the samples and Rewind
            // returns to them.
            dataAt = bodyAt;
            dataSize_ = size;
        }
        if (!haveFormat || !dataAt) {
            // Counted from bodyAt, since ReadFormat has already consumed part of its chunk. Bodies
            // are padded to an even length: a size of 5 skips 6 bytes.
            if (!file_.Seek(bodyAt + size + (size & 1U))) {
                return kErrorFileOpen;
            }
        }
    }
    dataStart_ = *dataAt;
    return Rewind() ? kOk : kErrorFileOpen;
}

int WavSource::ReadFormat(std::uint32_t chunkSize) {
    std::array<std::byte, kLongestFormatChunk> format{};
    // Longer format chunks are read only in part; the seek in ReadChunks passes the rest.
    const std::size_t wanted = std::min(chunkSize, kLongestFormatChunk);
    if (chunkSize < 16 || file_.Read(std::span(format).first(wanted)) != wanted) {
        return kErrorFileForm;
    }
    const auto bytes = std::span<const std::byte>(format);
    if (Little(bytes.first(2)) != kFormatPcm) {
        return kErrorFileForm;
    }
    channels_ = Little(bytes.subspan(2, 2));
    rate_ = Little(bytes.subspan(4, 4));
    bits_ = Little(bytes.subspan(14, 2));
    // Also keeps the divisors in Read and FramesHint from being zero.
    const bool supported = (channels_ == 1 || channels_ == 2) && (bits_ == 8 || bits_ == 16) &&
                           rate_ >= kMinSourceRate && rate_ <= kMaxSourceRate;
    return supported ? kOk : kErrorFormat;
}

std::size_t WavSource::Read(std::span<float> out) {
    const std::size_t frameBytes = channels_ * bits_ / 8U;
    // Both limits round down to whole frames: 5 floats of stereo room take 2 frames, and a partial
    // frame at the end of the data is dropped.
    const std::size_t frames =
        std::min<std::uint64_t>(out.size() / channels_, dataLeft_ / frameBytes);
    bytes_.resize(frames * frameBytes);
    const std::size_t got = file_.Read(bytes_) / frameBytes;
    // A short read means the file ends before its data chunk says: end there.
    dataLeft_ = got < frames ? 0 : dataLeft_ - got * frameBytes;
    (bits_ == 8 ? Pcm8ToFloat : Pcm16ToFloat)(bytes_.data(), out.data(), got * channels_);
    return got;
}

bool WavSource::Rewind() {
    // If the seek fails, this stays 0 and Read reports the end instead of reading from a wrong
    // place.
    dataLeft_ = 0;
    if (!file_.Seek(dataStart_)) {
        return false;
    }
    dataLeft_ = dataSize_;
    return true;
}

} // namespace vorlane::audio

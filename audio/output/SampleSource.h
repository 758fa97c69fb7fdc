#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace vorlane::audio {

// Decoded samples of one stream at its own rate: interleaved floats in -1..1.
class SampleSource {
public:
    SampleSource() = default;
    SampleSource(const SampleSource&) = delete;
    SampleSource& operator=(const SampleSource&) = delete;
    virtual ~SampleSource() = default;

    virtual std::uint32_t Rate() const = 0;
    virtual std::uint32_t Channels() const = 0; // 1 or 2
    virtual std::uint32_t Bits() const = 0;     // of the stored samples; 0 for compressed data
    virtual std::uint32_t Type() const = 0;     // ChannelInfo::ctype
    // Fills whole frames from the front of out; returns the frames delivered,
    // 0 at the end.
    virtual std::size_t Read(std::span<float> out) = 0;
    // Back to the first frame; false when the data cannot be read again.
    virtual bool Rewind() = 0;
    // The frames a pass will likely deliver, to reserve memory for (0: not known).
    virtual std::uint64_t FramesHint() const { return 0; }
    // Whether a pass read again after Rewind delivers the same frames.
    virtual bool Replays() const { return true; }
    // The frames left of this pass where the source knows them without
    // decoding (frames kept in memory); null elsewhere.
    virtual std::optional<std::uint64_t> FramesLeft() const { return std::nullopt; }
    // Moves on by frames (at most FramesLeft()) without delivering them.
    virtual void Skip(std::size_t frames);
};

// Sample rates a stream may have (the resampler's sensible range).
constexpr std::uint32_t kMinSourceRate = 1000;
constexpr std::uint32_t kMaxSourceRate = 384000;

// A source, or the error code that explains why there is none.
struct SourceResult {
    std::unique_ptr<SampleSource> source;
    int error = 0;
};

} // namespace vorlane::audio

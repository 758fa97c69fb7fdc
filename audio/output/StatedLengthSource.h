#pragma once

#include "audio/output/SampleSource.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vorlane::audio {

// What a stream's header states: its format and length in frames.
struct StatedLength {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;
    std::uint32_t type = 0;
    std::uint64_t frames = 0;

    static StatedLength Of(const SampleSource& source) {
        return {source.Rate(), source.Channels(), source.Bits(), source.Type(),
                source.FramesHint()};
    }
};

// Silence as long as a stream's header states, at the output rate (the
// length converted), so that nothing is resampled: what a dry run that only
// looks for where things end plays instead of decoding.
class StatedLengthSource final : public SampleSource {
public:
    explicit StatedLengthSource(const StatedLength& stated);

    std::uint32_t Rate() const override;
    std::uint32_t Channels() const override { return stated_.channels; }
    std::uint32_t Bits() const override { return stated_.bits; }
    std::uint32_t Type() const override { return stated_.type; }
    std::size_t Read(std::span<float> out) override;
    bool Rewind() override {
        position_ = 0;
        return true;
    }
    std::uint64_t FramesHint() const override { return frames_; }
    std::optional<std::uint64_t> FramesLeft() const override { return frames_ - position_; }
    void Skip(std::size_t frames) override;

private:
    StatedLength stated_;
    std::uint64_t frames_; // at the output rate
    std::uint64_t position_ = 0;
};

// The stated lengths of the streams made so far, by key, so that a stream of
// a key seen before is not opened again. Any thread.
class StatedLengths {
public:
    static StatedLengths& Instance();
    std::optional<StatedLength> Find(const std::string& key) const;
    void Insert(const std::string& key, const StatedLength& stated);

private:
    StatedLengths() = default;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, StatedLength> lengths_;
};

} // namespace vorlane::audio

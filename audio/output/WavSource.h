#pragma once

#include "audio/output/SampleSource.h"
#include "audio/output/UserFile.h"

#include <vector>

namespace vorlane::audio {

// RIFF/WAVE PCM, 8-bit unsigned or 16-bit signed, mono or stereo.
class WavSource : public SampleSource {
public:
    // Reads the chunks up to the sample data; the file must start at offset 0.
    static SourceResult Open(const UserFile& file);

    std::uint32_t Rate() const override { return rate_; }
    std::uint32_t Channels() const override { return channels_; }
    std::uint32_t Bits() const override { return bits_; }
    std::uint32_t Type() const override { return 1; }
    std::size_t Read(std::span<float> out) override;
    bool Rewind() override;
    std::uint64_t FramesHint() const override {
        return dataSize_ / (std::uint64_t{channels_} * (bits_ / 8));
    }

private:
    explicit WavSource(const UserFile& file) : file_(file) {}
    int ReadChunks();
    int ReadFormat(std::uint32_t chunkSize);

    UserFile file_;
    std::uint32_t rate_ = 0;
    std::uint32_t channels_ = 0;
    std::uint32_t bits_ = 0;
    std::uint64_t dataStart_ = 0;
    std::uint64_t dataSize_ = 0;
    std::uint64_t dataLeft_ = 0;
    std::vector<std::byte> bytes_;
};

} // namespace vorlane::audio

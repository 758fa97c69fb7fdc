#pragma once

#include "audio/output/AudioOutput.h"
#include "audio/output/SampleSource.h"

#include <vector>

namespace vorlane::audio {

// A stream that pulls 16-bit samples from the caller's StreamProc.
class ProcSource : public SampleSource {
public:
    ProcSource(Handle channel, std::uint32_t rate, std::uint32_t channels, StreamProc proc,
               void* user)
        : channel_(channel), rate_(rate), channels_(channels), proc_(proc), user_(user) {}

    std::uint32_t Rate() const override { return rate_; }
    std::uint32_t Channels() const override { return channels_; }
    std::uint32_t Bits() const override { return 16; }
    std::uint32_t Type() const override { return 3; }
    std::size_t Read(std::span<float> out) override;
    // The proc keeps its own position: only what was pulled and not yet
    // played is dropped.
    bool Rewind() override;
    bool Replays() const override { return false; }

private:
    Handle channel_;
    std::uint32_t rate_;
    std::uint32_t channels_;
    StreamProc proc_;
    void* user_;
    bool ended_ = false;
    std::vector<std::byte> bytes_; // the part of a frame the proc has delivered so far
};

} // namespace vorlane::audio

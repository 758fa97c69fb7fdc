#pragma once

#include "audio/output/Resampler.h"
#include "audio/output/SampleSource.h"

#include <memory>
#include <span>
#include <vector>

namespace vorlane::audio {

// A channel's decoded frames at the output rate: pulls its source, mixes
// stereo down when asked, resamples to kOutputRate, and buffers what the mixer
// has not taken yet. Knowing whether the source has ended lets the mixer cut
// its block at the exact end frame.
class ChannelFeed {
public:
    ChannelFeed(std::unique_ptr<SampleSource> source, bool mono);

    const SampleSource& Source() const { return *source_; }
    std::uint32_t Channels() const { return channels_; } // of the buffered frames
    // Decodes until frames are buffered or the source has ended.
    void Fill(std::size_t frames);
    std::size_t Buffered() const { return (end_ - begin_) / channels_; }
    // The source has ended: Buffered() is all that is left.
    bool Exhausted() const { return exhausted_; }
    bool AtEnd() const { return exhausted_ && end_ == begin_; }
    const float* Frames() const { return buffer_.data() + begin_; }
    void Consume(std::size_t frames);
    // Back to the first frame (a source that cannot seek ends at once).
    void Rewind();

private:
    void Pull();
    std::size_t PullDirect();
    std::size_t PullConverted(); // mixed down or resampled
    std::size_t Flush();
    std::span<float> Space(std::size_t frames);

    std::unique_ptr<SampleSource> source_;
    std::unique_ptr<Resampler> resampler_; // null at the output rate
    bool downmix_;
    std::uint32_t channels_;
    std::vector<float> input_;  // one pull of source frames
    std::vector<float> buffer_; // output frames, samples begin_..end_ not yet mixed
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool sourceEnded_ = false;
    bool exhausted_ = false;
};

} // namespace vorlane::audio

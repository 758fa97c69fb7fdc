#include "audio/output/ChannelFeed.h"

#include "audio/output/AudioOutput.h"

#include <algorithm>
#include <cstring>

namespace vorlane::audio {
namespace {

constexpr std::size_t kPullFrames = 2048;
constexpr std::size_t kFlushFrames = 1024;

} // namespace

ChannelFeed::ChannelFeed(std::unique_ptr<SampleSource> source, bool mono)
    : source_(std::move(source)), downmix_(mono && source_->Channels() == 2),
      channels_(downmix_ ? 1 : source_->Channels()) {
    if (source_->Rate() != kOutputRate) {
        resampler_ = std::make_unique<Resampler>(source_->Rate(), kOutputRate, channels_);
    }
    input_.resize(kPullFrames * source_->Channels());
    buffer_.resize(2 * kPullFrames * channels_);
}

void ChannelFeed::Fill(std::size_t frames) {
    while (Buffered() < frames && !exhausted_) {
        Pull();
    }
}

void ChannelFeed::Consume(std::size_t frames) {
    begin_ = std::min(end_, begin_ + frames * channels_);
}

void ChannelFeed::Rewind() {
    begin_ = 0;
    end_ = 0;
    exhausted_ = false;
    if (resampler_) {
        resampler_->Clear();
    }
    sourceEnded_ = !source_->Rewind();
}

void ChannelFeed::Pull() {
    if (!sourceEnded_) {
        const std::size_t frames = resampler_ || downmix_ ? PullConverted() : PullDirect();
        if (frames > 0) {
            return;
        }
        sourceEnded_ = true;
    }
    exhausted_ = !resampler_ || Flush() == 0;
}

// At the output rate the source decodes straight into the buffer.
std::size_t ChannelFeed::PullDirect() {
    const std::size_t frames = source_->Read(Space(kPullFrames));
    end_ += frames * channels_;
    return frames;
}

std::size_t ChannelFeed::PullConverted() {
    const std::size_t frames = source_->Read(input_);
    if (downmix_) {
        for (std::size_t i = 0; i < frames; ++i) {
            input_[i] = 0.5F * (input_[2 * i] + input_[2 * i + 1]);
        }
    }
    std::span<const float> input = std::span<const float>(input_).first(frames * channels_);
    if (!resampler_) {
        std::memcpy(Space(frames).data(), input.data(), input.size_bytes());
        end_ += input.size();
        return frames;
    }
    while (!input.empty()) {
        const std::size_t left = input.size() / channels_;
        const auto done =
            resampler_->Process(input, Space(resampler_->OutputFor(left) + 64), false);
        if (done.consumed == 0 && done.produced == 0) {
            break; // never seen; dropping the rest beats spinning on the render thread
        }
        end_ += done.produced * channels_;
        input = input.subspan(done.consumed * channels_);
    }
    return frames;
}

std::size_t ChannelFeed::Flush() {
    const auto done = resampler_->Process({}, Space(kFlushFrames), true);
    end_ += done.produced * channels_;
    return done.produced;
}

std::span<float> ChannelFeed::Space(std::size_t frames) {
    const std::size_t samples = frames * channels_;
    if (buffer_.size() - end_ < samples && begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, (end_ - begin_) * sizeof(float));
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() - end_ < samples) {
        buffer_.resize(end_ + samples);
    }
    return std::span(buffer_).subspan(end_, samples);
}

} // namespace vorlane::audio

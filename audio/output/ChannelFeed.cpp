#include "audio/output/ChannelFeed.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace vorlane::audio {
namespace {

constexpr std::size_t kPullFrames = 2048;
constexpr std::size_t kFlushFrames = 1024;
// Input frames on either side of a frame that libsoxr's high-quality filter
// weighs above -120 dB (measured, 1 kHz to 384 kHz): the look-ahead a
// continued signal needs.
constexpr std::int64_t kLookaheadFrames = 104;
// Rates whose output grid meets the input's this rarely (odd rates) do not
// continue their signal: priming would replay too much.
constexpr std::int64_t kMaxGrid = 4096;

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

} // namespace

ChannelFeed::ChannelFeed(std::unique_ptr<SampleSource> source, bool mono)
    : source_(std::move(source)), rate_(source_->Rate()),
      downmix_(mono && source_->Channels() == 2), channels_(downmix_ ? 1 : source_->Channels()) {
    if (Resamples()) {
        const std::int64_t rate = rate_;
        grid_ = rate / std::gcd(rate, std::int64_t{kOutputRate});
        delay_ = rate < kOutputRate ? (kLookaheadFrames * kOutputRate + rate - 1) / rate
                                    : kLookaheadFrames;
        if (grid_ <= kMaxGrid) {
            history_ = static_cast<std::size_t>(
                (2 * delay_ * rate + kOutputRate - 1) / kOutputRate + grid_ + 4);
        }
    }
    Restart();
}

// What decoding needs is made at the first play, not with the channel: a
// group opens all its records when its sound starts.
bool ChannelFeed::Ready() {
    try {
        input_.resize(kPullFrames * source_->Channels());
        if (Resamples() && !resampler_) {
            resampler_ = std::make_unique<Resampler>(rate_, kOutputRate, channels_);
            recent_.assign(history_ * channels_, 0.0F);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ChannelFeed::Fill(std::size_t frames) {
    while (Buffered() < frames && !exhausted_) {
        Pull();
    }
}

std::size_t ChannelFeed::Buffered() const {
    const std::size_t buffered = (end_ - begin_) / channels_;
    if (!Resamples()) {
        return buffered;
    }
    // Frames past the input read so far may belong to the next pass.
    const std::int64_t known = OutputAt(signalInput_) - passOutput_ - emitted_;
    return std::min(buffered, static_cast<std::size_t>(std::max<std::int64_t>(known, 0)));
}

void ChannelFeed::Consume(std::size_t frames) {
    frames = std::min(frames, (end_ - begin_) / channels_);
    begin_ += frames * channels_;
    emitted_ += static_cast<std::int64_t>(frames);
}

void ChannelFeed::Rewind() {
    sourceEnded_ = !source_->Rewind();
    Restart();
}

// A new signal: silence before it, so its first Delay() frames are silent.
void ChannelFeed::Restart() {
    begin_ = 0;
    end_ = 0;
    exhausted_ = false;
    emitted_ = 0;
    passInput_ = 0;
    passOutput_ = 0;
    skip_ = 0;
    signalInput_ = 0;
    if (!Resamples()) {
        return;
    }
    if (resampler_) {
        resampler_->Clear();
    }
    std::ranges::fill(recent_, 0.0F);
    hasSignal_ = true;
    const auto lag = static_cast<std::size_t>(delay_);
    std::ranges::fill(Space(lag), 0.0F);
    Append(lag);
}

bool ChannelFeed::CanContinue(const ChannelFeed& previous) const {
    return Resamples() && history_ > 0 && previous.rate_ == rate_ &&
           previous.channels_ == channels_ && previous.hasSignal_ && previous.exhausted_ &&
           previous.resampler_ != nullptr;
}

void ChannelFeed::Continue(ChannelFeed& previous) {
    if (&previous != this) {
        resampler_ = std::move(previous.resampler_);
        recent_.swap(previous.recent_);
        signalInput_ = previous.signalInput_;
        previous.hasSignal_ = false;
        previous.begin_ = previous.end_ = 0;
    }
    sourceEnded_ = !source_->Rewind();
    begin_ = 0;
    end_ = 0;
    exhausted_ = false;
    emitted_ = 0;
    passInput_ = signalInput_;
    passOutput_ = OutputAt(passInput_);
    hasSignal_ = true;
    Prime();
}

// The resampler starts afresh on the signal's last input frames, from a frame
// on the output grid far enough back that what comes out from Delay() frames
// before the pass on is the continuous signal.
void ChannelFeed::Prime() {
    resampler_->Clear();
    const std::int64_t rate = rate_;
    const std::int64_t first =
        FloorDiv(FloorDiv((passOutput_ - 2 * delay_) * rate, kOutputRate), grid_) * grid_;
    skip_ = passOutput_ - delay_ - first * kOutputRate / rate;
    const auto count = static_cast<std::size_t>(passInput_ - first);
    const std::span<const float> recent(recent_);
    Resample(recent.last(std::min(count, history_) * channels_));
}

std::int64_t ChannelFeed::OutputAt(std::int64_t inputFrame) const {
    const std::int64_t rate = rate_;
    return (inputFrame * 2 * kOutputRate + rate) / (2 * rate);
}

std::span<const float> ChannelFeed::Tail() const {
    if (!exhausted_) {
        return {};
    }
    const std::size_t kept = begin_ + Buffered() * channels_;
    return std::span(buffer_).subspan(kept, end_ - kept);
}

void ChannelFeed::DropTail() {
    if (exhausted_) {
        end_ = begin_ + Buffered() * channels_;
    }
}

void ChannelFeed::Pull() {
    if (!sourceEnded_) {
        const std::size_t frames = Resamples() || downmix_ ? PullConverted() : PullDirect();
        if (frames > 0) {
            return;
        }
        sourceEnded_ = true;
    }
    if (Resamples()) {
        Flush();
    }
    exhausted_ = true;
}

// At the output rate the source decodes straight into the buffer.
std::size_t ChannelFeed::PullDirect() {
    const std::size_t frames = source_->Read(Space(kPullFrames));
    Append(frames);
    return frames;
}

std::size_t ChannelFeed::PullConverted() {
    const std::size_t frames = source_->Read(input_);
    if (downmix_) {
        for (std::size_t i = 0; i < frames; ++i) {
            input_[i] = 0.5F * (input_[2 * i] + input_[2 * i + 1]);
        }
    }
    const std::span<const float> input = std::span<const float>(input_).first(frames * channels_);
    if (!Resamples()) {
        std::ranges::copy(input, Space(frames).begin());
        Append(frames);
        return frames;
    }
    Keep(input);
    signalInput_ += static_cast<std::int64_t>(frames);
    Resample(input);
    return frames;
}

void ChannelFeed::Resample(std::span<const float> input) {
    while (!input.empty()) {
        const std::size_t left = input.size() / channels_;
        const auto done =
            resampler_->Process(input, Space(resampler_->OutputFor(left) + 64), false);
        if (done.consumed == 0 && done.produced == 0) {
            break; // never seen; dropping the rest beats spinning on the render thread
        }
        Append(done.produced);
        input = input.subspan(done.consumed * channels_);
    }
}

// Everything the resampler holds, then silence up to the end of the tail
// should libsoxr round the length the other way.
void ChannelFeed::Flush() {
    for (;;) {
        const auto done = resampler_->Process({}, Space(kFlushFrames), true);
        if (done.produced == 0) {
            break;
        }
        Append(done.produced);
    }
    const std::int64_t wanted = OutputAt(signalInput_) - passOutput_ - emitted_ + delay_;
    const auto have = static_cast<std::int64_t>((end_ - begin_) / channels_);
    if (wanted > have) {
        const auto missing = static_cast<std::size_t>(wanted - have);
        std::ranges::fill(Space(missing), 0.0F);
        end_ += missing * channels_;
    }
}

// The signal's last input frames, for a pass that continues it.
void ChannelFeed::Keep(std::span<const float> input) {
    if (recent_.empty()) {
        return;
    }
    const std::size_t count = std::min(input.size(), recent_.size());
    std::memmove(recent_.data(), recent_.data() + count, (recent_.size() - count) * sizeof(float));
    std::ranges::copy(input.last(count), recent_.end() - static_cast<std::ptrdiff_t>(count));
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

// Takes frames written at the end of the buffer, less what the priming drops.
void ChannelFeed::Append(std::size_t frames) {
    const auto drop = static_cast<std::size_t>(std::min(skip_, static_cast<std::int64_t>(frames)));
    if (drop > 0) {
        float* at = buffer_.data() + end_;
        std::memmove(at, at + drop * channels_, (frames - drop) * channels_ * sizeof(float));
        skip_ -= static_cast<std::int64_t>(drop);
    }
    end_ += (frames - drop) * channels_;
}

} // namespace vorlane::audio

#include "audio/output/ChannelFeed.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <utility>

namespace vorlane::audio {
namespace {

// Source frames decoded at a time. In real time the render thread wakes once
// a device period with cold caches, and each visit to a decoder and its
// resampler costs more than their frames: a pull that lasts several periods
// pays that a few times less often (the frames are the same at any size).
constexpr std::size_t kPullFrames = 8192;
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

// Interleaved frames with another channel count: stereo mixed down, mono doubled.
std::vector<float> Remap(std::span<const float> frames, std::uint32_t from, std::uint32_t to) {
    if (from == to) {
        return {frames.begin(), frames.end()};
    }
    const std::size_t count = frames.size() / from;
    std::vector<float> mapped(count * to);
    for (std::size_t i = 0; i < count; ++i) {
        if (to == 1) {
            mapped[i] = 0.5F * (frames[2 * i] + frames[2 * i + 1]);
        } else {
            mapped[2 * i] = mapped[2 * i + 1] = frames[i];
        }
    }
    return mapped;
}

// Frames at another rate, all the input gives. The frames have no past: the
// converter starts on their reflection about the first frame, which goes on
// from them smoothly (started from silence, a step there would ring), a whole
// number of output frames before them.
std::vector<float> Convert(std::span<const float> frames, std::uint32_t from, std::uint32_t to,
                           std::uint32_t channels) {
    const std::size_t count = frames.size() / channels;
    const std::size_t step = from / std::gcd(from, to);
    const std::size_t reach = std::size_t{kLookaheadFrames} * std::max(from, to) / to + 8;
    const std::size_t lead =
        count == 0 || step > std::size_t{kMaxGrid} ? 0 : (reach + step - 1) / step * step;
    std::vector<float> input(lead * channels);
    for (std::size_t k = 1; k <= lead; ++k) {
        const std::size_t mirror = std::min(k, count - 1);
        for (std::size_t c = 0; c < channels; ++c) {
            input[(lead - k) * channels + c] = 2 * frames[c] - frames[mirror * channels + c];
        }
    }
    input.insert(input.end(), frames.begin(), frames.end());

    Resampler resampler(from, to, channels);
    std::vector<float> converted;
    std::size_t made = 0;
    for (std::span<const float> left(input);;) {
        const bool end = left.empty();
        const std::size_t room = resampler.OutputFor(left.size() / channels) + kFlushFrames;
        converted.resize((made + room) * channels);
        const auto done =
            resampler.Process(left, std::span(converted).subspan(made * channels), end);
        made += done.produced;
        left = left.subspan(done.consumed * channels);
        if (done.produced == 0 && (end || done.consumed == 0)) {
            break;
        }
    }
    const std::size_t skipped = std::min(made, lead / step * (to / std::gcd(from, to)));
    converted.resize(made * channels);
    converted.erase(converted.begin(),
                    converted.begin() + static_cast<std::ptrdiff_t>(skipped * channels));
    return converted;
}

} // namespace

ChannelFeed::ChannelFeed(std::unique_ptr<SampleSource> source, bool mono)
    : source_(std::move(source)), rate_(source_->Rate()),
      downmix_(mono && source_->Channels() == 2), channels_(downmix_ ? 1 : source_->Channels()),
      replays_(source_->Replays()) {
    if (Resamples()) {
        const std::int64_t rate = rate_;
        grid_ = rate / std::gcd(rate, std::int64_t{kOutputRate});
        delay_ = rate < kOutputRate ? (kLookaheadFrames * kOutputRate + rate - 1) / rate
                                    : kLookaheadFrames;
    }
    Restart(delay_);
    PadLateness();
}

// The input frames a continued pass primes with: from a point of the output
// grid a filter's look-ahead before the first frame it plays.
std::size_t ChannelFeed::HistoryFrames() const {
    if (grid_ > kMaxGrid) {
        return 0;
    }
    const std::int64_t rate = rate_;
    return static_cast<std::size_t>(((lateness_ + delay_) * rate + kOutputRate - 1) / kOutputRate +
                                    grid_ + 4);
}

// What decoding needs is made at the first play, not with the channel: a
// group opens all its records when its sound starts.
bool ChannelFeed::Ready() {
    try {
        input_.resize(kPullFrames * source_->Channels());
        if (Resamples() && !HasResampler()) {
            // Unmade, it is made when it is needed: most channels of a dry run
            // are gone by its end.
            resamplerOwed_ = Unmade();
            if (!resamplerOwed_) {
                resampler_ = std::make_unique<Resampler>(rate_, kOutputRate, channels_);
            }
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
    const auto known = static_cast<std::size_t>(std::max<std::int64_t>(Known(), 0));
    if (Unmade()) {
        return known;
    }
    const std::size_t buffered = (end_ - begin_) / channels_;
    if (Signals()) {
        // Frames past the input read so far may belong to the next pass.
        return std::min(buffered, known);
    }
    return dry_ ? buffered + static_cast<std::size_t>(SourceLeft()) : buffered;
}

// Frames the source holds that a dry feed counts as made without reading them.
std::uint64_t ChannelFeed::SourceLeft() const {
    return sourceEnded_ || !ahead_.empty() ? 0 : source_->FramesLeft().value_or(0);
}

// A signal's output frames of this pass that the input read so far makes.
std::int64_t ChannelFeed::Known() const {
    return OutputAt(signalInput_) - passOutput_ - emitted_;
}

void ChannelFeed::Consume(std::size_t frames) {
    if (Unmade()) {
        movedDry_ = true;
        emitted_ += static_cast<std::int64_t>(std::min(frames, Buffered()));
        return;
    }
    const std::size_t taken = std::min(frames, (end_ - begin_) / channels_);
    begin_ += taken * channels_;
    emitted_ += static_cast<std::int64_t>(taken);
    if (dry_ && !Signals() && frames > taken) {
        const auto skipped =
            static_cast<std::size_t>(std::min<std::uint64_t>(frames - taken, SourceLeft()));
        source_->Skip(skipped);
        emitted_ += static_cast<std::int64_t>(skipped);
    }
}

void ChannelFeed::SetDry(bool dry) {
    if (dry) {
        dry_ = true;
        movedDry_ = false;
    } else if (Unmade()) {
        Replay();
    } else {
        dry_ = false;
    }
}

bool ChannelFeed::MakeOwedResampler() {
    resamplerOwed_ = false;
    try {
        resampler_ = std::make_unique<Resampler>(rate_, kOutputRate, channels_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The pass again from its first frame, as it began (less a crossfade), up to
// the frame it stands at.
void ChannelFeed::Replay() {
    const bool ended = exhausted_ && Buffered() == 0;
    dry_ = false;
    begin_ = end_ = 0;
    if (resamplerOwed_ && !MakeOwedResampler()) {
        return; // the next Ready tries again
    }
    if (!movedDry_ || ended) {
        return;
    }
    const std::int64_t at = emitted_;
    RewindPass();
    signalInput_ = passInput_;
    if (passContinued_) {
        recent_ = passHistory_;
        Prime();
    } else {
        if (resampler_) {
            resampler_->Clear();
        }
        std::ranges::fill(recent_, 0.0F);
        skip_ = 0;
        PadLateness();
    }
    while (emitted_ < at) {
        Fill(std::min<std::size_t>(static_cast<std::size_t>(at - emitted_), kPullFrames));
        const std::size_t frames = std::min(Buffered(), static_cast<std::size_t>(at - emitted_));
        if (frames == 0) {
            break;
        }
        Consume(frames);
    }
}

void ChannelFeed::Rewind() {
    sourceEnded_ = !source_->Rewind();
    Restart(delay_);
    PadLateness();
}

// The source from its start, nothing made of it yet; the signal stays.
void ChannelFeed::RewindPass() {
    sourceEnded_ = !source_->Rewind();
    begin_ = 0;
    end_ = 0;
    exhausted_ = false;
    emitted_ = 0;
    made_ = 0;
    join_.clear();
    ahead_.clear();
}

// A new signal: silence before it.
void ChannelFeed::Restart(std::int64_t lateness) {
    begin_ = 0;
    end_ = 0;
    exhausted_ = false;
    emitted_ = 0;
    passInput_ = 0;
    passOutput_ = 0;
    skip_ = 0;
    made_ = 0;
    signalInput_ = 0;
    join_.clear();
    ahead_.clear();
    passContinued_ = false;
    movedDry_ = true;
    lateness_ = lateness;
    history_ = HistoryFrames();
    hasSignal_ = Signals();
    if (resampler_ && !Unmade()) {
        resampler_->Clear();
    }
    if (Resamples() ? HasResampler() : hasSignal_) {
        recent_.assign(history_ * channels_, 0.0F);
    }
}

// The signal's first lateness_ frames are silent (or the signal it follows).
void ChannelFeed::PadLateness() {
    const auto lag = static_cast<std::size_t>(lateness_);
    std::ranges::fill(Space(lag), 0.0F);
    Append(lag);
}

bool ChannelFeed::CanContinue(const ChannelFeed& previous) const {
    return previous.rate_ == rate_ && previous.channels_ == channels_ && previous.hasSignal_ &&
           previous.exhausted_ && previous.lateness_ >= delay_ && previous.Primes();
}

void ChannelFeed::Continue(ChannelFeed& previous) {
    if (&previous != this) {
        resampler_ = std::move(previous.resampler_);
        resamplerOwed_ = std::exchange(previous.resamplerOwed_, false);
        if (resamplerOwed_ && !Unmade()) {
            MakeOwedResampler(); // a source that cannot replay follows a dry one
        }
        recent_.swap(previous.recent_);
        signalInput_ = previous.signalInput_;
        lateness_ = previous.lateness_;
        history_ = previous.history_;
        previous.hasSignal_ = false;
        previous.begin_ = previous.end_ = 0;
    }
    RewindPass();
    passInput_ = signalInput_;
    passOutput_ = OutputAt(passInput_);
    hasSignal_ = true;
    passContinued_ = true;
    movedDry_ = true;
    passHistory_.assign(recent_.begin(), recent_.end());
    Prime();
}

bool ChannelFeed::CanCrossfade(const ChannelFeed& previous) const {
    return previous.hasSignal_ && previous.exhausted_ && previous.Primes();
}

void ChannelFeed::Follow(ChannelFeed& previous) {
    sourceEnded_ = !source_->Rewind();
    const std::int64_t lateness = previous.lateness_;
    if (CanCrossfade(previous) && dry_) {
        // Nothing of a dry run is heard: it ends as a crossfade would end it.
        previous.Extended({}, 0);
    } else if (CanCrossfade(previous)) {
        try {
            Crossfade(previous);
            return;
        } catch (const std::bad_alloc&) {
            sourceEnded_ = !source_->Rewind(); // played without the crossfade
        }
    }
    Restart(lateness);
    PadLateness();
}

// previous's signal goes on with this pass's first frames, converted to its
// format, until this pass's own signal has settled (Delay() frames after its
// start) and a cut's fade later.
void ChannelFeed::Crossfade(ChannelFeed& previous) {
    const std::int64_t lateness = previous.lateness_;
    const std::int64_t fadeFrom = lateness + delay_;
    const auto joined = static_cast<std::size_t>(fadeFrom) + kCutFadeFrames;
    // Enough input that previous's resampler and the conversion see past the fade.
    const std::uint64_t from = rate_;
    const std::uint64_t to = previous.rate_;
    const std::uint64_t needed =
        ((joined + static_cast<std::uint64_t>(previous.delay_)) * from + kOutputRate - 1) /
            kOutputRate +
        (kLookaheadFrames * std::max(from, to) + to - 1) / to + 16;
    std::vector<float> ahead = ReadAhead(needed);

    std::vector<float> next = Remap(ahead, source_->Channels(), previous.channels_);
    if (from != to) {
        next = Convert(next, rate_, previous.rate_, previous.channels_);
    }
    std::vector<float> join = Remap(previous.Extended(next, joined), previous.channels_, channels_);

    Restart(lateness);
    ahead_ = std::move(ahead);
    join_ = std::move(join);
    fadeFrom_ = fadeFrom;
    PadLateness();
}

// Up to frames frames of the source, which its first pull then takes.
std::vector<float> ChannelFeed::ReadAhead(std::size_t frames) {
    const std::size_t width = source_->Channels();
    std::vector<float> ahead(frames * width);
    std::size_t read = 0;
    while (read < frames && !sourceEnded_) {
        const std::size_t got = source_->Read(std::span(ahead).subspan(read * width));
        sourceEnded_ = got == 0;
        read += got;
    }
    ahead.resize(read * width);
    return ahead;
}

// The first frames of a pass continuing this ended signal with next (in its
// own format); the signal ends there.
std::vector<float> ChannelFeed::Extended(std::span<const float> next, std::size_t frames) {
    begin_ = 0;
    end_ = 0;
    emitted_ = 0;
    made_ = 0;
    join_.clear();
    passInput_ = signalInput_;
    passOutput_ = OutputAt(passInput_);
    Prime();
    Resample(next);
    Drain();
    std::vector<float> extended(frames * channels_, 0.0F);
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                std::min(end_ - begin_, extended.size()), extended.begin());
    begin_ = end_ = 0;
    hasSignal_ = false;
    return extended;
}

// The resampler starts afresh on the signal's last input frames, from a frame
// on the output grid far enough back that what comes out from Delay() frames
// before the pass on is the continuous signal.
void ChannelFeed::Prime() {
    if (resampler_ && !Unmade()) {
        resampler_->Clear();
    }
    const std::int64_t rate = rate_;
    const std::int64_t first =
        FloorDiv(FloorDiv((passOutput_ - lateness_ - delay_) * rate, kOutputRate), grid_) * grid_;
    skip_ = passOutput_ - lateness_ - first * kOutputRate / rate;
    const auto count = static_cast<std::size_t>(passInput_ - first);
    const std::span<const float> recent(recent_);
    Resample(recent.last(std::min(count, history_) * channels_));
}

std::int64_t ChannelFeed::OutputAt(std::int64_t inputFrame) const {
    const std::int64_t rate = rate_;
    return (inputFrame * 2 * kOutputRate + rate) / (2 * rate);
}

std::span<const float> ChannelFeed::Tail() const {
    if (!exhausted_ || Unmade()) {
        return {};
    }
    const std::size_t kept = begin_ + Buffered() * channels_;
    return std::span(buffer_).subspan(kept, end_ - kept);
}

void ChannelFeed::DropTail() {
    if (exhausted_ && !Unmade()) {
        end_ = begin_ + Buffered() * channels_;
    }
}

void ChannelFeed::Pull() {
    movedDry_ = movedDry_ || Unmade();
    if (!sourceEnded_ || !ahead_.empty()) {
        const std::size_t frames =
            Signals() || downmix_ || !ahead_.empty() ? PullConverted() : PullDirect();
        if (frames > 0) {
            return;
        }
        sourceEnded_ = true;
    }
    if (Signals() && !Unmade()) {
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
    // Unmade, only the signal's last input frames, which a continuing pass
    // primes with, need reading.
    if (Unmade() && SourceLeft() > history_ + kPullFrames) {
        source_->Skip(kPullFrames);
        signalInput_ += static_cast<std::int64_t>(kPullFrames);
        return kPullFrames;
    }
    std::vector<float> ahead;
    ahead.swap(ahead_);
    const std::span<float> pulled = ahead.empty() ? std::span<float>(input_) : ahead;
    const std::size_t frames =
        ahead.empty() ? source_->Read(pulled) : ahead.size() / source_->Channels();
    if (downmix_) {
        for (std::size_t i = 0; i < frames; ++i) {
            pulled[i] = 0.5F * (pulled[2 * i] + pulled[2 * i + 1]);
        }
    }
    const std::span<const float> input = pulled.first(frames * channels_);
    if (!Signals()) {
        std::ranges::copy(input, Space(frames).begin());
        Append(frames);
        return frames;
    }
    Keep(input);
    signalInput_ += static_cast<std::int64_t>(frames);
    Resample(input);
    return frames;
}

// A signal at the output rate only plays late.
void ChannelFeed::Resample(std::span<const float> input) {
    if (Unmade()) {
        return;
    }
    if (!resampler_) {
        const std::size_t frames = input.size() / channels_;
        std::ranges::copy(input, Space(frames).begin());
        Append(frames);
        return;
    }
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

void ChannelFeed::Drain() {
    if (!resampler_ || Unmade()) {
        return;
    }
    for (;;) {
        const auto done = resampler_->Process({}, Space(kFlushFrames), true);
        if (done.produced == 0) {
            break;
        }
        Append(done.produced);
    }
}

// Everything the resampler holds, then silence up to the end of the tail
// should libsoxr round the length the other way.
void ChannelFeed::Flush() {
    Drain();
    const std::int64_t wanted = OutputAt(signalInput_) - passOutput_ - emitted_ + lateness_;
    const auto have = static_cast<std::int64_t>((end_ - begin_) / channels_);
    if (wanted > have) {
        const auto missing = static_cast<std::size_t>(wanted - have);
        std::ranges::fill(Space(missing), 0.0F);
        Take(missing);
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
    Take(frames - drop);
}

// Takes frames written at the end of the buffer, crossfading from the signal
// followed while its frames last.
void ChannelFeed::Take(std::size_t frames) {
    const auto joined = static_cast<std::int64_t>(join_.size() / channels_);
    float* at = buffer_.data() + end_;
    for (std::int64_t frame = made_;
         frame < std::min(joined, made_ + static_cast<std::int64_t>(frames)); ++frame) {
        const float gain = std::clamp(
            static_cast<float>(frame - fadeFrom_ + 1) / (kCutFadeFrames + 1), 0.0F, 1.0F);
        for (std::uint32_t channel = 0; channel < channels_; ++channel) {
            const float from = join_[static_cast<std::size_t>(frame) * channels_ + channel];
            float& to = at[static_cast<std::size_t>(frame - made_) * channels_ + channel];
            to = from + gain * (to - from);
        }
    }
    made_ += static_cast<std::int64_t>(frames);
    if (made_ >= joined && !join_.empty()) {
        join_ = {};
    }
    end_ += frames * channels_;
}

} // namespace vorlane::audio

/*
 * Mixes one stream's decoded frames into a stereo float buffer with its volume applied. Frames
 * come from the feed, which a caller tops up with Fill before MixInto or Skip, since those two use
 * only what is already buffered. Each start resets the pass count, and consuming frames advances
 * it. At an end or a cut, TakeTail and CutFade return separate stereo buffers for what still
 * sounds.
 */
#include "audio/output/Channel.h"

#include "audio/output/SampleLoops.h"

#include <algorithm>

namespace vorlane::audio {
namespace {

// The loop flag is left out because loop_ holds it and can change later; Flags() joins the two
// again.
constexpr std::uint32_t kKeptFlags = kStreamFlagMono;

// A gain for every frame: taken only while a slide or a cut fade runs.
template <typename GainAt>
void MixRamp(float* mix, const float* frames, std::size_t count, std::uint32_t channels,
             GainAt gainAt) {
    for (std::size_t i = 0; i < count; ++i) {
        const float gain = gainAt(i);
        mix[2 * i] += frames[channels * i] * gain;
        // The last sample of the frame: for i = 3, stereo reads samples 6 and 7, while mono reads
        // sample 3 for both sides.
        mix[2 * i + 1] += frames[channels * i + channels - 1] * gain;
    }
}

} // namespace

Channel::Channel(std::unique_ptr<SampleSource> source, std::uint32_t flags,
                 void (*close)(void* user), void* user)
    : closer_(close, user), feed_(std::move(source), (flags & kStreamFlagMono) != 0),
      createFlags_(flags & kKeptFlags), loop_((flags & kChannelFlagLoop) != 0) {}

ChannelInfo Channel::Info() const {
    const SampleSource& source = feed_.Source();
    return {source.Rate(), feed_.Channels(), Flags(), source.Type(), source.Bits()};
}

void Channel::Restart() {
    feed_.Rewind();
    passFrames_ = 0;
    volume.CancelStop();
}

void Channel::FollowFrom(Channel& previous) {
    feed_.Follow(previous.feed_);
    passFrames_ = 0;
}

void Channel::ContinueFrom(Channel& previous) {
    feed_.Continue(previous.feed_);
    passFrames_ = 0;
}

std::vector<float> Channel::TakeTail(std::uint64_t now) {
    const std::span<const float> tail = feed_.Tail();
    const std::size_t count = tail.size() / feed_.Channels();
    std::vector<float> stereo(2 * count);
    MixRamp(stereo.data(), tail.data(), count, feed_.Channels(),
            [&](std::size_t i) { return volume.At(now + i); });
    // Only after the mix, because tail is a view into the feed's own buffer.
    feed_.DropTail();
    return stereo;
}

// With 300 frames buffered and a limit of 512, this gives 300 once the feed is exhausted, but 512
// before that.
std::size_t Channel::FramesLeft(std::size_t limit) const {
    return feed_.Exhausted() ? std::min(limit, feed_.Buffered()) : limit;
}

void Channel::MixInto(std::span<float> stereo, std::size_t frames, std::uint64_t now) {
    const std::size_t count = std::min(frames, feed_.Buffered());
    if (volume.Sliding(now)) {
        MixRamp(stereo.data(), feed_.Frames(), count, feed_.Channels(),
                [&](std::size_t i) { return volume.At(now + i); });
    } else if (const float gain = volume.At(now); gain != 0.0F) {
        MixFrames(stereo.data(), feed_.Frames(), count, feed_.Channels(), gain);
    }
    // Runs at zero gain too, so a silent channel keeps its place in time.
    Skip(count);
}

void Channel::Skip(std::size_t frames) {
    const std::size_t count = std::min(frames, feed_.Buffered());
    feed_.Consume(count);
    passFrames_ += count;
}

std::vector<float> Channel::CutFade(std::uint64_t now) {
    // Decodes ahead without consuming, so neither the position nor passFrames_ moves.
    feed_.Fill(kCutFadeFrames);
    const std::size_t count = std::min(kCutFadeFrames, feed_.Buffered());
    std::vector<float> stereo(2 * count);
    MixRamp(stereo.data(), feed_.Frames(), count, feed_.Channels(), [&](std::size_t i) {
        // The factor falls from N/(N+1) to 1/(N+1) over N = kCutFadeFrames frames, so the first is
        // already lowered and the last is not yet zero.
        const auto left = static_cast<float>(kCutFadeFrames - i);
        return volume.At(now + i) * left / static_cast<float>(kCutFadeFrames + 1);
    });
    return stereo;
}

} // namespace vorlane::audio

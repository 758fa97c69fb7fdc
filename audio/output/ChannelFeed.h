#pragma once

#include "audio/output/AudioOutput.h"
#include "audio/output/Resampler.h"
#include "audio/output/SampleSource.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vorlane::audio {

// A channel's decoded frames at the output rate: pulls its source, mixes
// stereo down when asked, resamples to kOutputRate, and buffers what the mixer
// has not taken yet. Knowing whether the source has ended lets the mixer cut
// its block at the exact end frame.
//
// A resampled pass plays its signal late by a constant Delay() frames: the
// filter's look-ahead. So a pass that follows another of the same rate and
// channel count can continue its signal: the frames around the join are what
// resampling the two passes as one gives, though the first pass ended (and
// its end sync ran) before the second was chosen. Pass ends stay where
// resampling the whole signal puts them. A pass that nothing continues still
// sounds its last Delay() frames after its end: its tail.
//
// A pass of another rate or channel count follows the signal at the same
// delay and crossfades from it: the signal's resampler goes on for a few
// milliseconds with the pass's first frames converted to the signal's format,
// while the pass's own resampler settles. (Beyond the lower rate's band
// the two cannot meet at one frame; joined hard, that band rings.)
//
// Dry (an unheard skip), a resampled feed whose source replays keeps its
// positions, ends and signal history exactly but makes no frames, and reads
// of the frames kept in memory only the last that its signal's history needs;
// back from dry it makes those of where it stands by resampling its current
// pass again from its start (libsoxr's output does not depend on how its
// input is cut), so that it plays on as if it had never been dry. Only what a
// pass sounds past its end, and a crossfade under way, are not made again. A
// feed at the output rate counts the kept frames it skips as made.
class ChannelFeed {
public:
    ChannelFeed(std::unique_ptr<SampleSource> source, bool mono);

    const SampleSource& Source() const { return *source_; }
    std::uint32_t Channels() const { return channels_; } // of the buffered frames
    // Makes the resampler if the feed needs one and lost or never had it;
    // false when libsoxr cannot be set up.
    bool Ready();
    // Decodes until frames are buffered or the source has ended.
    void Fill(std::size_t frames);
    // Frames of this pass ready to mix.
    std::size_t Buffered() const;
    // The source has ended: Buffered() is all that is left of the pass.
    bool Exhausted() const { return exhausted_; }
    bool AtEnd() const { return exhausted_ && Buffered() == 0; }
    const float* Frames() const { return buffer_.data() + begin_; }
    void Consume(std::size_t frames);
    // Back to the first frame as a new signal (a source that cannot seek ends at once).
    void Rewind();
    // Whether this feed can take on the signal of previous (this feed or
    // another), whose pass has ended.
    bool CanContinue(const ChannelFeed& previous) const;
    // Back to the first frame, continuing previous's signal; previous loses
    // its tail (and its resampler, which this feed takes).
    void Continue(ChannelFeed& previous);
    // Whether this feed, when it cannot continue previous's ended signal,
    // crossfades from it.
    bool CanCrossfade(const ChannelFeed& previous) const;
    // Back to the first frame as a new signal at previous's delay (previous
    // being this feed or another, whose pass has ended): crossfading from
    // previous's signal, which loses its tail, where CanCrossfade says so.
    void Follow(ChannelFeed& previous);
    // Dry or back from dry (see above); other feeds stay as they are.
    void SetDry(bool dry);
    // Output frames the signal plays late: its first pass's look-ahead.
    std::int64_t Lateness() const { return lateness_; }
    // The frames an ended pass still sounds after its end (empty once taken).
    std::span<const float> Tail() const;
    void DropTail();

private:
    bool Resamples() const { return rate_ != kOutputRate; }
    // Plays as a signal, late by lateness_ (always when it resamples).
    bool Signals() const { return Resamples() || lateness_ > 0; }
    bool Primes() const { return history_ > 0 && (HasResampler() || !Resamples()); }
    bool HasResampler() const { return resampler_ != nullptr || resamplerOwed_; }
    void RewindPass();
    void Restart(std::int64_t lateness);
    void PadLateness();
    std::int64_t Known() const;
    std::uint64_t SourceLeft() const;
    // Dry, it makes no frames at all and replays its pass when back.
    bool Unmade() const { return dry_ && Resamples() && replays_; }
    void Replay();
    bool MakeOwedResampler();
    std::size_t HistoryFrames() const;
    std::vector<float> ReadAhead(std::size_t frames);
    std::vector<float> Extended(std::span<const float> next, std::size_t frames);
    void Crossfade(ChannelFeed& previous);
    std::int64_t OutputAt(std::int64_t inputFrame) const;
    void Prime();
    void Pull();
    std::size_t PullDirect();
    std::size_t PullConverted(); // mixed down or resampled
    void Resample(std::span<const float> input);
    void Drain();
    void Flush();
    void Keep(std::span<const float> input);
    std::span<float> Space(std::size_t frames);
    void Append(std::size_t frames);
    void Take(std::size_t frames);

    std::unique_ptr<SampleSource> source_;
    std::uint32_t rate_;
    bool downmix_;
    std::uint32_t channels_;
    bool replays_;
    std::int64_t delay_ = 0;    // output frames the filter looks ahead
    std::int64_t lateness_ = 0; // output frames the signal plays late (its first pass's delay)
    std::int64_t grid_ = 1;     // input frames between points of the output grid
    std::size_t history_ = 0;   // input frames a continued pass primes with
    std::vector<float> input_;  // one pull of source frames
    std::vector<float> ahead_;  // source frames read before the first pull
    std::vector<float> buffer_; // output frames, samples begin_..end_ not yet mixed
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool sourceEnded_ = false;
    bool exhausted_ = false;
    bool dry_ = false;      // an unheard skip: see above
    bool movedDry_ = false; // unmade, something moved

    // The signal (resampled feeds): what a continuing pass takes over.
    std::unique_ptr<Resampler> resampler_; // null at the output rate or once handed on
    bool resamplerOwed_ = false;           // unmade: resampler_ is made back from dry
    std::vector<float> recent_;            // the signal's last history_ input frames
    std::int64_t signalInput_ = 0;         // input frames of the signal so far
    bool hasSignal_ = false;

    // This pass, in frames of the signal.
    std::int64_t passInput_ = 0;  // its first input frame
    std::int64_t passOutput_ = 0; // its first output frame
    std::int64_t emitted_ = 0;    // output frames mixed
    std::int64_t skip_ = 0;       // resampler output still to drop (the priming)
    std::int64_t made_ = 0; // output frames buffered (the first at Frames() when emitted_ is 0)
    bool passContinued_ = false;     // it continued the signal: primed from passHistory_
    std::vector<float> passHistory_; // recent_ as the pass began, to replay it

    // A crossfade from the signal this pass followed: its frames for the first
    // fadeFrom_ + kCutFadeFrames output frames of the pass.
    std::vector<float> join_;
    std::int64_t fadeFrom_ = 0;
};

} // namespace vorlane::audio

#pragma once

#include "audio/output/AudioOutput.h"
#include "audio/output/ChannelFeed.h"
#include "audio/output/VolumeRamp.h"

#include <memory>
#include <span>
#include <vector>

namespace vorlane::audio {

// The close callback of a stream's file; called when this goes.
class FileCloser {
public:
    FileCloser(void (*close)(void* user), void* user) : close_(close), user_(user) {}
    ~FileCloser() {
        if (close_ != nullptr) {
            close_(user_);
        }
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    void (*close_)(void* user);
    void* user_;
};

struct Sync {
    Handle handle;
    SyncProc proc;
    void* user;
};

// One stream of the engine: its decoded frames, play state, loop flag, volume
// and end syncs. The engine guards it with its lock.
class Channel {
public:
    enum class State { Stopped, Playing, Paused, Ended };

    // close (may be null) is called with user when the channel goes, after its decoder.
    Channel(std::unique_ptr<SampleSource> source, std::uint32_t flags, void (*close)(void* user),
            void* user);
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    ChannelInfo Info() const;
    std::uint32_t Flags() const { return createFlags_ | (loop_ ? kChannelFlagLoop : 0U); }
    bool Loops() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    std::uint32_t BytesPerFrame() const { return 2U * feed_.Channels(); }

    State state = State::Stopped;
    VolumeRamp volume;
    std::vector<Sync> syncs;

    // From the first frame again as a new signal; a fade to -1 no longer stops it.
    void Restart();
    // Whether this channel can go on with the signal of previous (this channel
    // or another), whose pass ended at this frame.
    bool CanContinue(const Channel& previous) const { return feed_.CanContinue(previous.feed_); }
    // From the first frame, continuing previous's signal.
    void ContinueFrom(Channel& previous);
    // Whether FollowFrom(previous) crossfades from previous's signal (which
    // then loses its tail).
    bool CanCrossfade(const Channel& previous) const { return feed_.CanCrossfade(previous.feed_); }
    // From the first frame as a new signal after previous's, which could not
    // be continued. The volume goes on as it was.
    void FollowFrom(Channel& previous);
    // Makes what the channel needs to play; false when it cannot (memory).
    bool Ready() { return feed_.Ready(); }
    // What an ended pass still sounds after its end frame now, as stereo with
    // the volume applied; taken once.
    std::vector<float> TakeTail(std::uint64_t now);
    // Frames delivered since the last start or rewind.
    std::uint64_t PassFrames() const { return passFrames_; }
    std::int64_t Lateness() const { return feed_.Lateness(); }

    void Fill(std::size_t frames) { feed_.Fill(frames); }
    bool AtEnd() const { return feed_.AtEnd(); }
    // Frames left before the end when it is known, else limit.
    std::size_t FramesLeft(std::size_t limit) const;
    // Adds up to frames frames to the stereo mix at engine frame now and consumes them.
    void MixInto(std::span<float> stereo, std::size_t frames, std::uint64_t now);
    // Consumes up to frames frames unmixed (an unheard skip).
    void Skip(std::size_t frames);
    // During an unheard skip the feed need not make its frames (ChannelFeed).
    void SetDry(bool dry) { feed_.SetDry(dry); }
    // What a channel cut at engine frame now still plays so that it does not
    // click: its next frames (fewer when it ends first) as stereo, faded out
    // linearly over kCutFadeFrames. Its position stays where it is.
    std::vector<float> CutFade(std::uint64_t now);

private:
    FileCloser closer_; // declared first: it runs after the feed is gone
    ChannelFeed feed_;
    std::uint32_t createFlags_;
    bool loop_;
    std::uint64_t passFrames_ = 0;
};

} // namespace vorlane::audio

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlane {

// What the transport drives to play a track: the player facade
// (SoundPlayerTarget), or a fake in the window's tests. A name that matches
// nothing does nothing. Main thread only.
class TransportTarget {
public:
    virtual ~TransportTarget() = default;
    virtual void PlaySequence(const std::string& Name) = 0;
    virtual void PlaySound(const std::string& Name) = 0;
    virtual void StopSequence(const std::string& Name) = 0;
    virtual void StopSound(const std::string& Name) = 0;
    // Pause or resume every sequence and every sound.
    virtual void PauseAll() = 0;
    virtual void ResumeAll() = 0;
    // Level: 0 is full volume, negative is quieter.
    virtual void SetVolume(float Level) = 0;
    // Engine time: frames rendered so far (it stands while nothing plays).
    virtual std::uint64_t EngineFrames() const = 0;
    // Renders Frames on the calling thread without letting them be heard, with
    // every sync and timer at its frame: a seek's replay. False when the engine
    // cannot (it then rendered nothing).
    virtual bool SkipFrames(std::uint64_t Frames) = 0;
    // SkipFrames, but the first Frames - Settle of them by a dry run that only
    // moves the channels on (far faster); the last Settle frames are rendered
    // in full, so that what follows is what SkipFrames gives. A target
    // without a dry run skips them all.
    virtual bool SkipFramesSettling(std::uint64_t Frames, std::uint64_t /*Settle*/) {
        return SkipFrames(Frames);
    }
    // Plays on unheard by a dry run until the track ends, at most Frames; the
    // engine frame where it ended, or null when it did not or the target cannot
    // tell (the default). The track ends posted stay pending.
    virtual std::optional<std::uint64_t> SkipToEnd(std::uint64_t /*Frames*/) {
        return std::nullopt;
    }
};

} // namespace vorlane

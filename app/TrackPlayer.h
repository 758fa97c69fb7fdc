#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vorlane {

// What the window asks of the sound side to play a track. A name that matches
// nothing does nothing. Every call comes from the main thread.
class TrackPlayer {
public:
    virtual ~TrackPlayer() = default;
    // Loads the soundtrack, once, when the window first shows. From then on the
    // end of a track runs TrackEnded on the main thread, posted without waiting.
    // Errors are shown in message boxes; what was loaded stays playable.
    virtual void LoadSoundtrack(std::function<void()> TrackEnded) = 0;
    virtual void PlaySequence(const std::string& Name) = 0;
    virtual void PlaySound(const std::string& Name) = 0;
    virtual void StopSequence(const std::string& Name) = 0;
    virtual void StopSound(const std::string& Name) = 0;
    // Pause or resume every sequence and every sound.
    virtual void PauseAll() = 0;
    virtual void ResumeAll() = 0;
    // Level: 0 is full volume, negative is quieter.
    virtual void SetVolume(float Level) = 0;
    // No audio device could be opened: sound goes to the null device, unheard.
    virtual bool PlaysToNullDevice() const = 0;
    // Engine time: frames rendered so far (it stands while nothing plays).
    virtual std::uint64_t EngineFrames() const = 0;
    // Whether the loaded soundtrack has a sequence or a sound of that name.
    virtual bool HasTrack(const std::string& /*Name*/) const { return true; }
};

} // namespace vorlane

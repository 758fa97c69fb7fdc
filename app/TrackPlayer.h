#pragma once

#include <string>

namespace vorlane {

// What the window asks of the sound side to play a track. A name that matches
// nothing does nothing. Every call comes from the main thread.
class TrackPlayer {
public:
    virtual ~TrackPlayer() = default;
    virtual void PlaySequence(const std::string& Name) = 0;
    virtual void PlaySound(const std::string& Name) = 0;
    virtual void StopSequence(const std::string& Name) = 0;
    virtual void StopSound(const std::string& Name) = 0;
    // Pause or resume every sequence and every sound.
    virtual void PauseAll() = 0;
    virtual void ResumeAll() = 0;
    // Level: 0 is full volume, negative is quieter.
    virtual void SetVolume(float Level) = 0;
};

} // namespace vorlane

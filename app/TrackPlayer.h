#pragma once

#include "player/TransportTarget.h"

#include <functional>
#include <string>

namespace vorlane {

// What the window asks of the sound side: the transport's target (a track's
// play goes through the window's Transport), loading and the device. Every
// call comes from the main thread.
class TrackPlayer {
public:
    virtual ~TrackPlayer() = default;
    // What the window's transport plays through.
    virtual TransportTarget& Target() = 0;
    // Loads the soundtrack, once, when the window first shows. From then on the
    // end of a track runs TrackEnded on the main thread, posted without waiting.
    // Errors are shown in message boxes; what was loaded stays playable.
    virtual void LoadSoundtrack(std::function<void()> TrackEnded) = 0;
    // No audio device could be opened: sound goes to the null device, unheard.
    virtual bool PlaysToNullDevice() const = 0;
    // Whether the loaded soundtrack has a sequence or a sound of that name.
    virtual bool HasTrack(const std::string& /*Name*/) const { return true; }
};

} // namespace vorlane

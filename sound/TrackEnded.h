#pragma once

#include <cstdint>
#include <functional>

namespace vorlane {

class TRSound;

// The front end's end-of-track handler (the window's TrackEnded, the command
// line's next-track step). The core does not know the window, so the front end
// sets it; it always runs on the main thread.
void SetTrackEndedHandler(std::function<void()> handler);

// Posts the handler to the main thread and returns at once: the sound side never
// waits for the main thread. Nothing runs when no handler is set by then.
void PostTrackEnded();

// How many ends were posted so far, and the engine frame of the last: a dry
// run that plays a track to its end learns there where it ended.
struct PostedTrackEnds {
    std::uint64_t count = 0;
    std::uint64_t lastFrame = 0;
};
PostedTrackEnds TrackEndsPosted();

// Drops the ends posted so far that have not run yet. A front end calls it after
// stopping a track, so that an end raised just before the stop does not act on
// the track started next.
void DropPendingTrackEnds();

// Makes the end of a sound played as a track post the handler.
void BindTrackEnd(TRSound& sound);

} // namespace vorlane

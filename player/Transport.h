#pragma once

#include "player/Take.h"
#include "player/TakeTrace.h"
#include "sound/Trace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vorlane {

class TransportTarget;

// Starts, stops, pauses, resumes and seeks the one track that plays, as a
// take; every front end plays through one of these and nobody else starts or
// stops a track. Main thread only.
//
// States: stopped -> playing (Start) <-> paused (Pause, Resume); any -> stopped
// (Stop, or Start of another take, which stops first). Seek keeps playing or
// paused. A stop drops the track ends posted before it, so an end raised just
// before it never acts on the track that follows.
//
// Its owner stops it before the target goes; destroyed, it only stops being
// the trace sink. While it exists it is the trace sink: each take's trace is kept from its
// first frame (Trace), and a tee, when set, receives every event as it comes.
class Transport final : private TraceSink {
public:
    explicit Transport(TransportTarget& Target);
    ~Transport() override;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // A new take of Track: it records the generator's state, Auto advance and
    // the mix as they are now, and Level.
    void Start(const std::string& Track, float Level);
    // Plays Take again from its start: generator, mode, mix and volume set to
    // its own first.
    void Start(const Take& Take);
    void Stop();
    void Pause();
    void Resume();
    // Plays the take on from Frame of its clock, as the uninterrupted take plays
    // there: ahead of where it is, it goes on unheard up to Frame; else it is
    // stopped, left to die away, and replayed from its start, unheard, up to
    // Frame. Unheard is a dry run of the engine up to half a second before
    // Frame, then a render. Paused stays paused. False when nothing was
    // started, or the engine cannot skip.
    bool Seek(std::uint64_t Frame);
    // Under Auto advance a take has an end: it plays on by a dry run to learn
    // where (EndFrame), then again from its start to where it stood. Nothing
    // when the take has no end, its end is known, or the target cannot tell.
    void FindEnd();
    // The volume, now and for the take playing.
    void SetLevel(float Level);
    // The sound side says the track ended: true when a take was playing (the
    // front end then stops it or starts the next).
    bool TrackEnded();

    bool Playing() const { return FPlaying; }
    bool Paused() const { return FPaused; }
    // The take playing, else the last one played; empty before the first.
    const std::optional<Take>& CurrentTake() const { return FTake; }
    // The take's clock: frames played since its start, pauses left out; where
    // it stopped once stopped.
    std::uint64_t Position() const;
    // Where the take ends, once it has ended by itself or FindEnd found it (its
    // seeks keep it).
    std::optional<std::uint64_t> EndFrame() const { return FEndFrame; }
    // The current take's trace (null before the first take); a new take has a
    // new one.
    std::shared_ptr<const TakeTrace> Trace() const { return FTrace; }
    // Also receives every event, on the render thread under the sound lock;
    // null for none.
    void SetTraceTee(TraceSink* Tee);

private:
    void Record(const TraceEvent& Event) override;
    void Begin(const Take& Take);
    bool Replay(std::uint64_t Frame);
    bool SkipTo(std::uint64_t Frame);

    TransportTarget& FTarget;
    std::optional<Take> FTake;
    bool FPlaying = false;
    bool FPaused = false;
    std::uint64_t FStartFrame = 0;   // engine time at the take's frame 0
    std::uint64_t FPauseFrame = 0;   // engine time when it was paused
    std::uint64_t FPausedFrames = 0; // engine time spent paused
    std::uint64_t FStoppedAt = 0;
    std::optional<std::uint64_t> FEndFrame;
    std::shared_ptr<TakeTrace> FTrace; // swapped under the sound lock
    TraceSink* FTee = nullptr;         // set under the sound lock
};

} // namespace vorlane

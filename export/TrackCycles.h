#pragma once

#include "audio/output/AudioOutput.h"
#include "sound/Trace.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlane {

class TRSndFamilly;
class TRSndSequence;
class TRSound;

// Watches a track play without Auto advance and tells the engine frame at which
// it has completed a number of cycles:
// - a sequence, once each of its families has ended that many cycles; a
//   family that finishes (nothing more to play) or plays a sound that repeats
//   without end (it would never end a cycle, as pads do) counts as done;
// - a plain sound, once its records have ended that many times (for a sound
//   looping one record: that many times its length).
// Runs on the thread that renders offline; Watch between blocks.
class TrackCycles final : public TraceSink {
public:
    // Exactly one of Sequence and Sound is given.
    TrackCycles(const TRSndSequence* Sequence, TRSound* Sound, std::uint32_t Cycles);
    ~TrackCycles() override;
    TrackCycles(const TrackCycles&) = delete;
    TrackCycles& operator=(const TrackCycles&) = delete;

    // Follows a plain sound onto its current record and looks for families
    // that play without end; call before each block.
    void Watch();
    // The engine frame at which the cycles were complete, once they are.
    std::optional<std::uint64_t> DoneAt() const { return doneAt_; }

    void Record(const TraceEvent& event) override;

private:
    static void RecordEnded(audio::Handle sync, audio::Handle channel, std::uint32_t data,
                            void* user);
    void WatchFamilies();
    void CheckDone(std::uint64_t frame);

    struct Family {
        const TRSndFamilly* family;
        std::uint32_t left; // cycle ends still due
    };
    const TRSndSequence* sequence_;
    TRSound* sound_;
    std::uint32_t cycles_;
    std::vector<Family> families_;
    audio::Handle channel_ = 0;
    audio::Handle sync_ = 0;
    std::uint32_t recordEnds_ = 0;
    std::optional<std::uint64_t> doneAt_;
};

} // namespace vorlane

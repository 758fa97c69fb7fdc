#pragma once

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
// - a plain sound, once it has made that many passes through its records (the
//   passes its loop count counts: a record or a random group's every record, a
//   sequential group's every round).
// Both come from the sequencer's trace: the track's transport tees it there
// (Transport::SetTraceTee). Runs on the thread that renders offline; Watch
// between blocks.
class TrackCycles final : public TraceSink {
public:
    // Exactly one of Sequence and Sound is given.
    TrackCycles(const TRSndSequence* Sequence, const TRSound* Sound, std::uint32_t Cycles);
    TrackCycles(const TrackCycles&) = delete;
    TrackCycles& operator=(const TrackCycles&) = delete;

    // Looks for families that play without end; call before each block.
    void Watch();
    // The engine frame at which the cycles were complete, once they are.
    std::optional<std::uint64_t> DoneAt() const { return doneAt_; }

    void Record(const TraceEvent& event) override;

private:
    void RecordFamilyEvent(const TraceEvent& event);
    void CheckDone(std::uint64_t frame);

    struct Family {
        const TRSndFamilly* family;
        std::uint32_t left; // cycle ends still due
    };
    const TRSndSequence* sequence_;
    const TRSound* sound_;
    std::uint32_t cycles_;
    std::vector<Family> families_;
    std::uint32_t passes_ = 0; // of a plain sound
    std::optional<std::uint64_t> doneAt_;
};

} // namespace vorlane

#pragma once

#include "audio/output/AudioOutput.h"
#include "sound/Trace.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vorlane {

class TRSndSequence;
class TRSound;

// Watches a track play without Auto advance and tells the engine frame at which
// it has completed a number of cycles:
// - a sequence, once each of its families has ended that many cycles (a
//   family that finishes, having nothing more to play, counts as done);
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

    // Follows a plain sound onto its current record; call after each block.
    void Watch();
    // The engine frame at which the cycles were complete, once they are.
    std::optional<std::uint64_t> DoneAt() const { return doneAt_; }

    void Record(const TraceEvent& event) override;

private:
    static void RecordEnded(audio::Handle sync, audio::Handle channel, std::uint32_t data,
                            void* user);
    void Count(std::uint64_t frame);

    const TRSndSequence* sequence_;
    TRSound* sound_;
    std::uint32_t cycles_;
    std::map<std::string, std::uint32_t> needed_; // cycle ends still due, by family name
    audio::Handle channel_ = 0;
    audio::Handle sync_ = 0;
    std::uint32_t recordEnds_ = 0;
    std::optional<std::uint64_t> doneAt_;
};

} // namespace vorlane

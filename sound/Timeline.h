#pragma once

#include "sound/Trace.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlane {

// One member sound played by a family, from its start to its end (open while it
// plays), with the frames where it moved on to another record.
struct TimelineBar {
    std::string sound;
    std::uint64_t start = 0;
    std::optional<std::uint64_t> end;
    std::vector<std::uint64_t> recordChanges;
};

// A wait of the family's worker before a member starts (or before it ends).
enum class TimelineGapKind { Start, Sound, Cycle };

struct TimelineGap {
    TimelineGapKind kind = TimelineGapKind::Start;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Everything one family did, in the order it happened.
struct TimelineLane {
    std::string sequence;
    std::string family;
    std::string kind;      // "pad", "long", "shuffle" or "plain"
    std::int32_t mode = 0; // 0 in order, 1 random, 2 shuffle
    std::vector<TimelineBar> bars;
    std::vector<TimelineGap> gaps;
    std::vector<std::uint64_t> cycleEnds;
    std::optional<std::uint64_t> finishRequested; // Auto advance asked it to end
    std::optional<std::uint64_t> finished;
};

// What the sequencer did while a track played, laid out per family, and how loud
// the output was: the model behind the timeline pictures. Fed the trace's events
// in order (live, or after an offline render) and, optionally, the mixed output.
// Not thread-safe: one thread feeds and reads it.
class Timeline {
public:
    // The level strip's resolution: 50 ms of output.
    static constexpr std::uint32_t kLevelFrames = 2205;

    void Add(const TraceRecord& event);
    // Interleaved stereo 16-bit output, in order from frame 0.
    void AddOutput(std::span<const std::int16_t> samples);

    const std::vector<TimelineLane>& Lanes() const { return lanes_; }
    const std::vector<std::uint64_t>& SequenceRepeats() const { return repeats_; }
    // Where the track's sequence ended (or was stopped); empty while it plays.
    std::optional<std::uint64_t> TrackEnd() const { return trackEnd_; }
    // The latest frame an event or the output reached.
    std::uint64_t LastFrame() const { return lastFrame_; }
    // RMS of each kLevelFrames of output, 0 to 1 of full scale.
    const std::vector<float>& Levels() const { return levels_; }

private:
    // What the family's next delay waits for, by what it did last.
    enum class Waiting { Start, Sound, Cycle };

    TimelineLane& LaneOf(const TraceRecord& event);
    void CloseBar(TimelineLane& lane, std::uint64_t frame);
    void AddRecordChange(const TraceRecord& event);
    void EndTrack(std::uint64_t frame);

    std::vector<TimelineLane> lanes_;
    std::vector<Waiting> waiting_;                           // per lane
    std::unordered_map<std::string, std::size_t> laneIndex_; // sequence + '\0' + family
    std::vector<std::uint64_t> repeats_;
    std::optional<std::uint64_t> trackEnd_;
    std::uint64_t lastFrame_ = 0;
    std::vector<float> levels_;
    double levelSum_ = 0;
    std::uint32_t levelCount_ = 0;
    std::uint64_t outputFrames_ = 0;
};

} // namespace vorlane

/*
 * Turns trace events, taken in order, into one lane per sequence and family, and the mixed output
 * into a strip of loudness values. Add sorts the events: sequence-wide ones record a repeat or
 * close the open bars, a record start is matched to playing bars by sound name, and others that
 * name a family go to the lane LaneOf finds or creates. What a family did last is kept beside its
 * lane, to label its next delay. AddOutput shares only the last frame reached.
 */
#include "sound/Timeline.h"

#include <algorithm>
#include <cmath>

namespace vorlane {

void Timeline::Add(const TraceRecord& event) {
    lastFrame_ = std::max(lastFrame_, event.frame);
    const auto& kind = event.kind;
    if (kind == TraceKind::SequenceRepeat) {
        repeats_.push_back(event.frame);
    } else if (kind == TraceKind::SequenceEnd || kind == TraceKind::SequenceStop) {
        EndTrack(event.frame);
    } else if (kind == TraceKind::RecordStart) {
        AddRecordChange(event);
    } else if (!event.family.empty()) {
        auto& lane = LaneOf(event);
        // waiting_ runs parallel to lanes_, so the lane's offset from the start of its vector is
        // the index in both.
        auto& waiting = waiting_[static_cast<std::size_t>(&lane - lanes_.data())];
        if (kind == TraceKind::FamilyStart) {
            lane.kind = event.familyKind;
            lane.mode = event.mode;
            waiting = Waiting::Start;
        } else if (kind == TraceKind::Delay && event.dueFrame > event.frame) {
            const auto gap = waiting == Waiting::Start   ? TimelineGapKind::Start
                             : waiting == Waiting::Sound ? TimelineGapKind::Sound
                                                         : TimelineGapKind::Cycle;
            lane.gaps.push_back({gap, event.frame, event.dueFrame});
        } else if (kind == TraceKind::MemberStart) {
            auto& bar = lane.bars.emplace_back();
            bar.sound = event.sound;
            bar.start = event.frame;
        } else if (kind == TraceKind::MemberEnd) {
            CloseBar(lane, event.frame);
            waiting = Waiting::Sound;
        } else if (kind == TraceKind::FamilyCycleEnd) {
            lane.cycleEnds.push_back(event.frame);
            waiting = Waiting::Cycle;
        } else if (kind == TraceKind::FinishRequest) {
            // The first request is kept: requests at frames 100 and 300 leave 100.
            lane.finishRequested = lane.finishRequested.value_or(event.frame);
        } else if (kind == TraceKind::FamilyFinish) {
            lane.finished = event.frame;
            CloseBar(lane, event.frame);
        }
    }
}

TimelineLane& Timeline::LaneOf(const TraceRecord& event) {
    // The separator keeps sequence "ab" with family "c" apart from "a" with "bc".
    std::string key = event.sequence + '\0' + event.family;
    // The map holds indexes, not pointers, because adding a lane may move the whole vector.
    const auto [found, added] = laneIndex_.try_emplace(std::move(key), lanes_.size());
    if (added) {
        auto& lane = lanes_.emplace_back();
        lane.sequence = event.sequence;
        lane.family = event.family;
        waiting_.push_back(Waiting::Start);
    }
    return lanes_[found->second];
}

void Timeline::CloseBar(TimelineLane& lane, std::uint64_t frame) {
    // An end already set stays, so a finish or stop after the member's own end does not stretch
    // the bar.
    if (!lane.bars.empty() && !lane.bars.back().end) {
        lane.bars.back().end = frame;
    }
}

// A sound's first record starts with the member itself; later ones are changes.
// The sound names no family: it belongs to the lanes where it is playing.
void Timeline::AddRecordChange(const TraceRecord& event) {
    for (auto& lane : lanes_) {
        if (lane.bars.empty()) {
            continue;
        }
        auto& bar = lane.bars.back();
        if (!bar.end && bar.sound == event.sound && event.frame > bar.start) {
            bar.recordChanges.push_back(event.frame);
        }
    }
}

// A stop cuts whatever still plays.
void Timeline::EndTrack(std::uint64_t frame) {
    if (!trackEnd_) {
        trackEnd_ = frame;
    }
    for (auto& lane : lanes_) {
        CloseBar(lane, frame);
    }
}

void Timeline::AddOutput(std::span<const std::int16_t> samples) {
    constexpr double kFullScale = 32768.0;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        const double left = samples[i] / kFullScale;
        const double right = samples[i + 1] / kFullScale;
        // The mean of both channels' squares: 16384 on the left with silence on the right adds
        // 0.125.
        levelSum_ += (left * left + right * right) / 2;
        // Sum and count outlive the call, so a window may span several buffers; an unfilled one
        // yields no level.
        if (++levelCount_ == kLevelFrames) {
            levels_.push_back(static_cast<float>(std::sqrt(levelSum_ / kLevelFrames)));
            levelSum_ = 0;
            levelCount_ = 0;
        }
    }
    outputFrames_ += samples.size() / 2;
    lastFrame_ = std::max(lastFrame_, outputFrames_);
}

} // namespace vorlane

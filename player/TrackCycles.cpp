/*
 * Finds the engine frame at which a track has played its cycles, by one of two paths. For a
 * sequence, the object installs itself as the trace sink and counts family events down in needed_.
 * For a plain sound, Watch keeps an end sync on the current channel and RecordEnded counts up
 * across channel changes. Either path sets doneAt_ once, and later events leave it alone.
 */
#include "player/TrackCycles.h"

#include "audio/SoundInfos.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"
#include "sound/SoundLock.h"

namespace vorlane {

TrackCycles::TrackCycles(const TRSndSequence* Sequence, TRSound* Sound, std::uint32_t Cycles)
    : sequence_(Sequence), sound_(Sound), cycles_(Cycles) {
    if (sequence_ != nullptr) {
        // Families with nothing to draw finish at once and never hold the track.
        for (const auto& family : sequence_->FFamilies) {
            if (family->CanDraw()) {
                // Families that share a name share one counter: two of them at 3 cycles start it
                // at 6.
                needed_[family->FName] += cycles_;
            }
        }
        SetTraceSink(this);
    }
    // With nothing left to wait for, no later event would set the frame.
    if (cycles_ == 0 || (sequence_ != nullptr && needed_.empty())) {
        doneAt_ = audio::EngineTime();
    }
}

// The sink and the sync both hold a pointer to this object, so they must go before it does.
TrackCycles::~TrackCycles() {
    if (sequence_ != nullptr) {
        SetTraceSink(nullptr);
    }
    if (sync_ != 0) {
        audio::ChannelRemoveSync(channel_, sync_);
    }
}

void TrackCycles::Watch() {
    if (sound_ == nullptr || doneAt_) {
        return;
    }
    const SoundLock lock;
    const audio::Handle channel = sound_->FCurrent != nullptr ? sound_->FCurrent->FChannel : 0;
    // An unchanged channel already carries the sync; a second one would count each end twice.
    if (channel == channel_) {
        return;
    }
    if (sync_ != 0) {
        audio::ChannelRemoveSync(channel_, sync_);
    }
    channel_ = channel;
    sync_ =
        channel != 0 ? audio::ChannelSetSync(channel, audio::kSyncEnd, 0, RecordEnded, this) : 0;
}

void TrackCycles::RecordEnded(audio::Handle /*sync*/, audio::Handle /*channel*/,
                              std::uint32_t /*data*/, void* user) {
    auto& self = *static_cast<TrackCycles*>(user);
    if (++self.recordEnds_ >= self.cycles_ && !self.doneAt_) {
        self.doneAt_ = audio::EngineTime();
    }
}

void TrackCycles::Record(const TraceEvent& event) {
    if (doneAt_ || event.sequence != sequence_->FName) {
        return;
    }
    const auto family = needed_.find(std::string(event.family));
    if (family == needed_.end()) {
        return;
    }
    if (event.kind == TraceKind::FamilyFinish) {
        family->second = 0;
    } else if (event.kind == TraceKind::FamilyCycleEnd && family->second > 0) {
        --family->second;
    } else {
        return;
    }
    Count(event.frame);
}

void TrackCycles::Count(std::uint64_t frame) {
    for (const auto& [name, left] : needed_) {
        if (left > 0) {
            return;
        }
    }
    doneAt_ = frame;
}

} // namespace vorlane

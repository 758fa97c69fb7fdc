#include "export/TrackCycles.h"

#include "audio/SoundInfos.h"
#include "sound/Family.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"
#include "sound/SoundLock.h"

#include <algorithm>

namespace vorlane {

TrackCycles::TrackCycles(const TRSndSequence* Sequence, TRSound* Sound, std::uint32_t Cycles)
    : sequence_(Sequence), sound_(Sound), cycles_(Cycles) {
    if (sequence_ != nullptr) {
        // Families with nothing to draw finish at once and never hold the track.
        for (const auto& family : sequence_->FFamilies) {
            if (family->CanDraw()) {
                families_.push_back({family.get(), cycles_});
            }
        }
        SetTraceSink(this);
    }
    if (cycles_ == 0 || (sequence_ != nullptr && families_.empty())) {
        doneAt_ = audio::EngineTime();
    }
}

TrackCycles::~TrackCycles() {
    if (sequence_ != nullptr) {
        SetTraceSink(nullptr);
    }
    if (sync_ != 0) {
        audio::ChannelRemoveSync(channel_, sync_);
    }
}

void TrackCycles::Watch() {
    if (doneAt_) {
        return;
    }
    const SoundLock lock;
    if (sequence_ != nullptr) {
        WatchFamilies();
        return;
    }
    const audio::Handle channel = sound_->FCurrent != nullptr ? sound_->FCurrent->FChannel : 0;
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

void TrackCycles::WatchFamilies() {
    for (auto& [family, left] : families_) {
        if (std::ranges::any_of(family->FMembers, [](const TRSound* member) {
                return member->FLoopsLeft == -1 && member->IsPlaying();
            })) {
            left = 0;
        }
    }
    CheckDone(audio::EngineTime());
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
    const bool finished = event.kind == TraceKind::FamilyFinish;
    if (!finished && event.kind != TraceKind::FamilyCycleEnd) {
        return;
    }
    const auto entry = std::ranges::find_if(families_, [&event](const Family& candidate) {
        return candidate.left > 0 && candidate.family->FName == event.family;
    });
    if (entry == families_.end()) {
        return;
    }
    entry->left = finished ? 0 : entry->left - 1;
    CheckDone(event.frame);
}

void TrackCycles::CheckDone(std::uint64_t frame) {
    if (std::ranges::all_of(families_, [](const Family& entry) { return entry.left == 0; })) {
        doneAt_ = frame;
    }
}

} // namespace vorlane

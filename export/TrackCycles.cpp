/*
 * Counts a playing track's cycles from trace events and keeps the engine frame at which enough
 * were complete. For a sequence, each family that can draw has its own countdown, which Record
 * lowers and Watch sets to zero when a member plays without end; for a plain sound, one counter
 * goes up instead. Once doneAt_ is set, both return at once, so the first frame found stands.
 */
#include "export/TrackCycles.h"

#include "audio/output/AudioOutput.h"
#include "sound/Family.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"
#include "sound/SoundLock.h"

#include <algorithm>

namespace vorlane {

TrackCycles::TrackCycles(const TRSndSequence* Sequence, const TRSound* Sound, std::uint32_t Cycles)
    : sequence_(Sequence), sound_(Sound), cycles_(Cycles) {
    if (sequence_ != nullptr) {
        // Families with nothing to draw finish at once and never hold the track.
        for (const auto& family : sequence_->FFamilies) {
            if (family->CanDraw()) {
                families_.push_back({family.get(), cycles_});
            }
        }
    }
    if (cycles_ == 0 || (sequence_ != nullptr && families_.empty())) {
        doneAt_ = audio::EngineTime();
    }
}

void TrackCycles::Watch() {
    if (doneAt_ || sequence_ == nullptr) {
        return;
    }
    const SoundLock lock;
    for (auto& [family, left] : families_) {
        // One endless member that is playing is enough, whatever the family's other members do.
        if (std::ranges::any_of(family->FMembers, [](const TRSound* member) {
                return member->LoopsLeft() == -1 && member->IsPlaying();
            })) {
            left = 0;
        }
    }
    CheckDone(audio::EngineTime());
}

void TrackCycles::Record(const TraceEvent& event) {
    if (doneAt_) {
        return;
    }
    // The && chain raises passes_ only for passes of this sound: with cycles_ at 3, its third pass
    // gives the frame.
    if (sequence_ != nullptr) {
        RecordFamilyEvent(event);
    } else if (event.kind == TraceKind::SoundPass && event.sound == sound_->FName &&
               ++passes_ >= cycles_) {
        doneAt_ = event.frame;
    }
}

void TrackCycles::RecordFamilyEvent(const TraceEvent& event) {
    const bool finished = event.kind == TraceKind::FamilyFinish;
    if (event.sequence != sequence_->FName ||
        (!finished && event.kind != TraceKind::FamilyCycleEnd)) {
        return;
    }
    // Skipping families already at 0 keeps a late cycle end from wrapping the unsigned count.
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

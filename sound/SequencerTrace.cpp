/*
 * Builds trace events for sequences, families and sounds, and hands them to the active sink. Each
 * function stamps the event with the engine time at the moment of the call and fills in the names
 * that apply to its kind of object. Without a sink nothing is recorded.
 */
#include "sound/SequencerTrace.h"

#include "audio/output/AudioOutput.h"
#include "sound/Family.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"

namespace vorlane::detail {

void RecordSequenceEvent(std::string_view kind, const TRSndSequence& sequence) {
    if (auto* sink = ActiveTraceSink()) {
        TraceEvent event;
        event.kind = kind;
        event.frame = audio::EngineTime();
        event.sequence = sequence.FName;
        sink->Record(event);
    }
}

void RecordFamilyEvent(std::string_view kind, const TRSndFamilly& family, const TRSound* sound,
                       std::uint32_t delayMs, std::uint64_t dueFrame) {
    // Fetched again although the inline wrappers test it, because this pointer is the one used
    // below.
    if (auto* sink = ActiveTraceSink()) {
        // Only a start event carries the family's kind and mode; others leave them empty and 0.
        const bool starting = kind == TraceKind::FamilyStart;
        sink->Record({.kind = kind,
                      .frame = audio::EngineTime(),
                      .sequence = family.FSequence->FName,
                      .family = family.FName,
                      .sound = sound != nullptr ? std::string_view(sound->FName) : "",
                      .delayMs = delayMs,
                      .dueFrame = dueFrame,
                      .familyKind = starting ? FamilyKind(family) : "",
                      .mode = starting ? family.FMode : 0});
    }
}

void RecordSoundEvent(std::string_view kind, const TRSound& sound) {
    if (auto* sink = ActiveTraceSink()) {
        TraceEvent event;
        event.kind = kind;
        event.frame = audio::EngineTime();
        event.sound = sound.FName;
        sink->Record(event);
    }
}

} // namespace vorlane::detail

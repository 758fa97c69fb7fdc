#pragma once

#include "sound/Trace.h"

#include <cstdint>
#include <string_view>

namespace vorlane {

class TRSndFamilly;
class TRSndSequence;
class TRSound;

namespace detail {
void RecordSequenceEvent(std::string_view kind, const TRSndSequence& sequence);
void RecordFamilyEvent(std::string_view kind, const TRSndFamilly& family, const TRSound* sound,
                       std::uint32_t delayMs, std::uint64_t dueFrame);
void RecordSoundEvent(std::string_view kind, const TRSound& sound);
} // namespace detail

// Events of the sequencer at the current engine frame; nothing but a branch
// when tracing is off.
inline void TraceSequence(std::string_view kind, const TRSndSequence& sequence) {
    if (ActiveTraceSink() != nullptr) {
        detail::RecordSequenceEvent(kind, sequence);
    }
}

inline void TraceFamily(std::string_view kind, const TRSndFamilly& family,
                        const TRSound* sound = nullptr, std::uint32_t delayMs = 0,
                        std::uint64_t dueFrame = 0) {
    if (ActiveTraceSink() != nullptr) {
        detail::RecordFamilyEvent(kind, family, sound, delayMs, dueFrame);
    }
}

// A sound's own events (record changes); it names no family: a timeline finds
// the family whose member it is.
inline void TraceSound(std::string_view kind, const TRSound& sound) {
    if (ActiveTraceSink() != nullptr) {
        detail::RecordSoundEvent(kind, sound);
    }
}

} // namespace vorlane

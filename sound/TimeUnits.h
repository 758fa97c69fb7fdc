#pragma once

#include "audio/output/AudioOutput.h"

#include <cmath>
#include <cstdint>

namespace vorlane {

// Seconds of the data as the milliseconds handed to workers and the output:
// seconds x 1000 in single precision, rounded to nearest (halves to even).
// Negative or invalid times count as 0; huge ones stop at the largest count.
inline std::uint32_t MillisecondsOf(float seconds) {
    const float ms = std::nearbyint(seconds * 1000.0F);
    if (!(ms > 0.0F)) {
        return 0;
    }
    return ms >= 4294967295.0F ? 0xFFFFFFFFU : static_cast<std::uint32_t>(ms);
}

// Milliseconds as engine frames, rounded to the nearest frame.
inline std::uint64_t FramesOfMilliseconds(std::uint32_t ms) {
    return (static_cast<std::uint64_t>(ms) * audio::kOutputRate + 500) / 1000;
}

} // namespace vorlane

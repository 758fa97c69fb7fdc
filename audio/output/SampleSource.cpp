/*
 * Provides the default Skip, which reads through a scratch buffer of at most 4096 frames and
 * discards the samples.
 */
#include "audio/output/SampleSource.h"

#include <algorithm>
#include <vector>

namespace vorlane::audio {

// Sources that know no shortcut decode what they skip.
void SampleSource::Skip(std::size_t frames) {
    constexpr std::size_t kChunkFrames = 4096;
    std::vector<float> scratch(std::min(frames, kChunkFrames) * Channels());
    while (frames > 0) {
        const std::size_t wanted = std::min(frames, kChunkFrames);
        const std::size_t got = Read(std::span(scratch).first(wanted * Channels()));
        // The source ended early; without this return the loop would never finish.
        if (got == 0) {
            return;
        }
        frames -= got;
    }
}

} // namespace vorlane::audio

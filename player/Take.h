#pragma once

#include <string>
#include <vector>

namespace vorlane {

// A track's play as a value: what it needs to be played again frame for frame.
struct Take {
    std::string track;
    // The process-wide generator's state when the track started (RandomState).
    std::string generatorState;
    bool autoAdvance = false;
    // The family mix: the names muted and soloed, sorted.
    std::vector<std::string> muted;
    std::vector<std::string> soloed;
    float level = 0.0F; // 0 is full volume, negative is quieter

    bool operator==(const Take&) const = default;
};

} // namespace vorlane

#pragma once

#include <cstdint>

namespace vorlane {

// Level is the engine's volume unit: 0 is full gain and every 96 levels below
// divide the gain by 100,000. Only the audio output takes linear gains.

// log10(0.00001): the exponent that 96 levels span.
extern const long double LevelExponentBase;

// The linear gain of a level: 10 ^ (5 * level / 96).
float LevelToGain(float level);
// The level of a volume percentage (1 to 100): 19.2 * log10(percent / 100).
long double PercentToLevel(std::int32_t percent);

} // namespace vorlane

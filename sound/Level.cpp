/*
 * Converts between levels, linear gain and percentages on a logarithmic scale.
 */
#include "sound/Level.h"

#include <cmath>

namespace vorlane {

const long double LevelExponentBase = std::log10(0.00001L);

float LevelToGain(float level) {
    const long double exponent =
        -((static_cast<long double>(level) + 96.0L) * (1.0L / 96.0L) - 1.0L) * LevelExponentBase;
    return static_cast<float>(std::pow(10.0L, exponent));
}

long double PercentToLevel(std::int32_t percent) {
    // For 50 percent the ratio is 0.5 and the level about -5.78; 100 percent gives 0.
    const long double ratio = static_cast<long double>(percent) / 100.0L;
    return (-std::log10(ratio) / LevelExponentBase + 1.0L) * 96.0L - 96.0L;
}

} // namespace vorlane

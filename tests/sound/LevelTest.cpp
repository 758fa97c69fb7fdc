/*
 * Pins the conversions between percentages, levels and linear gains at known points, then checks
 * that both conversions chained together give back the percentage as a gain.
 */
#include "sound/Level.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorlane {
namespace {

TEST(LevelTest, LevelsGiveTheirGains) {
    EXPECT_FLOAT_EQ(LevelToGain(0.0F), 1.0F);
    EXPECT_FLOAT_EQ(LevelToGain(-96.0F), 0.00001F);
    EXPECT_NEAR(LevelToGain(-11.0F), 0.26735F, 0.00001F); // "about 0.2675"
}

TEST(LevelTest, PercentagesGiveLevelsWhoseGainIsThatPercentage) {
    EXPECT_NEAR(static_cast<double>(PercentToLevel(100)), 0.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(PercentToLevel(50)), -5.77978, 0.00001);
    EXPECT_NEAR(static_cast<double>(PercentToLevel(1)), -38.4, 1e-12);
    // Chained, the two must undo each other: 50 gives about -5.78, which gives 0.5 again.
    for (const int percent : {1, 7, 50, 99, 100}) {
        const float gain = LevelToGain(static_cast<float>(PercentToLevel(percent)));
        EXPECT_NEAR(gain, static_cast<float>(percent) / 100.0F, 1e-6F) << percent;
    }
}

} // namespace
} // namespace vorlane

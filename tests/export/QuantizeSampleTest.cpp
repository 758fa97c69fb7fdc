/*
 * Checks QuantizeSample on a table of float samples at 16 and 24 bits, each row with the integer
 * it has to give.
 */
#include "export/AudioFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vorlane {
namespace {

// Rounded to the nearest step, ties to even, held to the range of the width.
TEST(QuantizeSampleTest, RoundsToTheNearestStepAndHoldsToRange) {
    struct Case {
        float sample;
        int bits;
        std::int32_t value;
    };
    // A power of two, so the half steps below are exact floats and their ties are true ties.
    constexpr float kStep16 = 1.0F / 32768;
    // 1.5 steps lie midway between 1 and 2 and go to the even 2; -2.5 goes to -2. A full 1 would
    // be 32768, one past the top, and is held to 32767, while -1 fits as -32768. At 24 bits 0.25
    // is 0.25 * 8388608 = 2097152.
    for (const auto& [sample, bits, value] : std::vector<Case>{{0, 16, 0},
                                                               {5000 * kStep16, 16, 5000},
                                                               {0.5F * kStep16, 16, 0},
                                                               {1.5F * kStep16, 16, 2},
                                                               {-2.5F * kStep16, 16, -2},
                                                               {0.4F * kStep16, 16, 0},
                                                               {-0.6F * kStep16, 16, -1},
                                                               {1, 16, 32767},
                                                               {-1, 16, -32768},
                                                               {4, 16, 32767},
                                                               {-4, 16, -32768},
                                                               {1, 24, 8388607},
                                                               {-1, 24, -8388608},
                                                               {0.25F, 24, 2097152}}) {
        EXPECT_EQ(QuantizeSample(sample, bits), value) << sample << " " << bits;
    }
}

} // namespace
} // namespace vorlane

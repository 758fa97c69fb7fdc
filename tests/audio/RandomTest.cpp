/*
 * Compares draws from a seeded generator with the standard library's Mersenne Twister, and checks
 * that index draws stay in range.
 */
#include "audio/Random.h"

#include <gtest/gtest.h>

#include <random>

namespace vorlane {
namespace {

TEST(RandomTest, DrawsFollowTheMersenneTwisterWithTheirScaling) {
    SeedRandom(1234);
    std::mt19937 reference(1234);
    const auto first = static_cast<std::uint32_t>(reference());
    const auto second = static_cast<std::uint32_t>(reference());
    EXPECT_EQ(RandomFraction(), first * 0x1p-32);
    // Keeping the high word of draw * 7 gives 0 to 6.
    EXPECT_EQ(RandomIndex(7), (static_cast<std::uint64_t>(second) * 7) >> 32U);
}

TEST(RandomTest, IndexStaysBelowCount) {
    SeedRandom(5);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_LT(RandomIndex(3), 3U);
        EXPECT_EQ(RandomIndex(1), 0U);
    }
}

} // namespace
} // namespace vorlane

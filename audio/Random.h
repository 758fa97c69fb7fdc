#pragma once

#include <cstdint>

namespace vorlane {

// The process-wide pseudo-random generator (32-bit Mersenne Twister) shared by
// range values, random groups and random and shuffle families. Draws come from
// several threads, so each draw is serialised; seeding makes a render repeatable.
void SeedRandom(std::uint32_t seed);
// The next 32-bit output times 2^-32: 0 <= r < 1.
double RandomFraction();
// (next 32-bit output * count) >> 32: an index in 0..count-1 for count >= 1, 0 for 0.
std::uint32_t RandomIndex(std::uint32_t count);

} // namespace vorlane

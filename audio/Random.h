#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlane {

// The process-wide pseudo-random generator (32-bit Mersenne Twister) shared by
// range values, random groups and random and shuffle families. Draws come from
// several threads, so each draw is serialised; seeding makes a render repeatable.
void SeedRandom(std::uint32_t seed);
// The generator's whole state as text (624 words and a position), so that a
// take can be replayed from where it started without reseeding.
std::string RandomState();
// Sets the state RandomState gave; false, and the generator untouched, for a
// text that is no state the generator can be in.
bool SetRandomState(std::string_view state);
// The next 32-bit output times 2^-32: 0 <= r < 1.
double RandomFraction();
// (next 32-bit output * count) >> 32: an index in 0..count-1 for count >= 1, 0 for 0.
std::uint32_t RandomIndex(std::uint32_t count);

} // namespace vorlane

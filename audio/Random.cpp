/*
 * Draws from one generator behind one lock, so seeding cannot fall in the middle of a draw.
 */
#include "audio/Random.h"

#include <mutex>
#include <random>

namespace vorlane {
namespace {

std::mutex generatorLock;
std::mt19937 generator; // default seed until the front end seeds it

std::uint32_t Next() {
    const std::lock_guard lock(generatorLock);
    return static_cast<std::uint32_t>(generator());
}

} // namespace

void SeedRandom(std::uint32_t seed) {
    const std::lock_guard lock(generatorLock);
    generator.seed(seed);
}

double RandomFraction() {
    return static_cast<double>(Next()) * 0x1p-32;
}

// The 64-bit product cannot overflow. For count 6, an output of 0x80000000 gives index 3.
std::uint32_t RandomIndex(std::uint32_t count) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(Next()) * count) >> 32U);
}

} // namespace vorlane

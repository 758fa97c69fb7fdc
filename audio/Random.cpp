#include "audio/Random.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>
#include <random>
#include <sstream>

namespace vorlane {
namespace {

std::mutex generatorLock;
std::mt19937 generator; // default seed until the front end seeds it

std::uint32_t Next() {
    const std::lock_guard lock(generatorLock);
    return static_cast<std::uint32_t>(generator());
}

constexpr std::size_t kStateWords = std::mt19937::state_size;

// The words of a state text, and its position, or nothing when it is malformed:
// the library's own reader would accept far more than a state.
bool ParseState(std::string_view text, std::array<std::uint64_t, kStateWords + 1>& values) {
    std::size_t count = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at != end) {
        if (*at == ' ') {
            ++at;
            continue;
        }
        if (count == values.size()) {
            return false;
        }
        const auto [next, error] = std::from_chars(at, end, values[count]);
        if (error != std::errc() || values[count] > UINT32_MAX) {
            return false;
        }
        ++count;
        at = next;
    }
    // A generator whose words are all zero would give zeros for ever.
    const bool zero = std::all_of(values.begin(), values.begin() + kStateWords,
                                  [](std::uint64_t word) { return word == 0; });
    return count == values.size() && values[kStateWords] <= kStateWords && !zero;
}

} // namespace

std::string RandomState() {
    std::ostringstream text;
    const std::lock_guard lock(generatorLock);
    text << generator;
    return text.str();
}

bool SetRandomState(std::string_view state) {
    std::array<std::uint64_t, kStateWords + 1> values{};
    if (!ParseState(state, values)) {
        return false;
    }
    std::istringstream text{std::string(state)};
    std::mt19937 parsed;
    text >> parsed;
    if (text.fail()) {
        return false;
    }
    const std::lock_guard lock(generatorLock);
    generator = parsed;
    return true;
}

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

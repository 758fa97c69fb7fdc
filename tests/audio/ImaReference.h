/*
 * Turns stored IMA ADPCM data into 16-bit samples, interleaved for stereo, to give the tests an
 * expected result. The channel states come from the front of the data, and the code bytes after
 * the prefix are then decoded in order, each sample building on the last one of its channel.
 * Nothing is checked: channels must be 1 or 2, the data must reach past byte 22, and a step index
 * in use must not exceed 88.
 */
#pragma once

#include "tests/audio/SourceFixture.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace vorlane::test {

// An IMA ADPCM decoder written apart from the player's, for the stored layout.
inline std::vector<std::int16_t> ReferenceDecode(std::span<const std::byte> stored,
                                                 unsigned channels) {
    static constexpr int kSteps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    struct State {
        int predictor, index;
    };
    State states[2];
    for (unsigned c = 0; c < 2; ++c) {
        states[c] = {static_cast<std::int16_t>(U16At(stored, 16 + 4 * c)),
                     std::to_integer<int>(stored[18 + 4 * c])};
    }
    auto decode = [](State& s, unsigned code) {
        // At index 10 the step is 19. Code 13 then sums 2, 19 and 4 to a delta of 25, subtracts it
        // because bit 8 is set, and moves the index up by 4 to 14.
        const int step = kSteps[s.index];
        int delta = step >> 3;
        for (unsigned bit = 0; bit < 3; ++bit) {
            if (code & (4U >> bit)) {
                delta += step >> bit;
            }
        }
        s.predictor = std::clamp(s.predictor + ((code & 8U) ? -delta : delta), -32768, 32767);
        s.index = std::clamp(s.index + ((code & 7U) < 4 ? -1 : 2 * static_cast<int>(code & 3U) + 2),
                             0, 88);
        return static_cast<std::int16_t>(s.predictor);
    };
    std::vector<std::int16_t> out;
    for (std::size_t at = 28 + 20 * channels; at < stored.size(); ++at) {
        const auto code = std::to_integer<unsigned>(stored[at]);
        // The high four bits come first. With one channel both codes go through states[0]; with
        // two, the low four bits belong to the second channel.
        out.push_back(decode(states[0], code >> 4U));
        out.push_back(decode(states[channels - 1], code & 15U));
    }
    return out;
}

} // namespace vorlane::test

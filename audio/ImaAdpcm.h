/*
 * Decodes IMA ADPCM one channel at a time, turning each 4-bit code into a 16-bit sample. Reset
 * loads a start predictor and step index; DecodeNibble then moves the predictor by a fraction of
 * the current step and picks the step for the code after it. Each result rests on the state the
 * previous code left, so codes must be fed in stored order and two channels need two ImaChannel
 * objects.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlane {

// The standard IMA ADPCM tables.
inline constexpr std::array<std::int32_t, 89> kImaStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline constexpr std::array<std::int32_t, 16> kImaIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                                -1, -1, -1, -1, 2, 4, 6, 8};
inline constexpr std::int32_t kImaMaxStepIndex = 88;

// The decoder state of one channel.
struct ImaChannel {
    std::int32_t FStep = kImaStepTable[0];
    std::int32_t FPredictor = 0; // within -32768..32767
    std::int32_t FStepIndex = 0; // within 0..88

    void Reset(std::int16_t predictor, std::uint8_t stepIndex); // stepIndex <= 88
    // One step of the reference decoder: the new predictor is the output sample.
    std::int16_t DecodeNibble(std::uint8_t nibble);
};

// The index goes into the table unchecked, so the caller must already have refused values above
// 88.
inline void ImaChannel::Reset(std::int16_t predictor, std::uint8_t stepIndex) {
    FPredictor = predictor;
    FStepIndex = stepIndex;
    FStep = kImaStepTable[stepIndex];
}

inline std::int16_t ImaChannel::DecodeNibble(std::uint8_t nibble) {
    const auto step = static_cast<std::uint32_t>(FStep);
    // The parts are shifted separately and each loses its fraction, so a single multiplication
    // would give other samples. At step 7, code 7 adds 0 + 7 + 3 + 1 = 11, while 7 * 15 / 8 would
    // give 13.
    auto difference = static_cast<std::int32_t>(step >> 3U);
    if ((nibble & 4U) != 0) {
        difference += static_cast<std::int32_t>(step);
    }
    if ((nibble & 2U) != 0) {
        difference += static_cast<std::int32_t>(step >> 1U);
    }
    if ((nibble & 1U) != 0) {
        difference += static_cast<std::int32_t>(step >> 2U);
    }
    if ((nibble & 8U) != 0) {
        difference = -difference;
    }
    FPredictor = std::clamp(FPredictor + difference, -32768, 32767);
    // The clamp keeps the next table lookup in range. From index 0, code 7 leads to index 8 and
    // step 16, while codes 0 to 3 stay at 0.
    FStepIndex = std::clamp(FStepIndex + kImaIndexTable[nibble & 15U], 0, kImaMaxStepIndex);
    FStep = kImaStepTable[static_cast<std::size_t>(FStepIndex)];
    return static_cast<std::int16_t>(FPredictor);
}

} // namespace vorlane

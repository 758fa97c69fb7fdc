#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// What a worker's measuring pass found of a track, sent through its pipe.
struct TrackMeasure {
    std::uint64_t frames = 0;
    bool cut = false;           // did not end within the hour
    double peak = 0;            // the sample peak, full scale 1
    double truePeak = 0;        // only when measured: normalising keeps under a true peak
    std::vector<double> blocks; // LoudnessMeter::BlockEnergies

    void NotePeak(std::span<const std::int16_t> samples);
    std::string Serialized() const;
    // Throws std::runtime_error for a short result.
    static TrackMeasure Of(std::string_view bytes);
};

} // namespace vorlane

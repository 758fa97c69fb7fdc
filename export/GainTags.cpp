/*
 * Turns measured loudness into gain tags: each gain is a reference level minus the measurement, as
 * text in dB for ReplayGain or as a whole number of 1/256 dB for Opus.
 */
#include "export/GainTags.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace vorlane {
namespace {

std::string Printed(const char* format, double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

} // namespace

// Needs a finite loudness, as lround cannot represent infinity. -20 LUFS gives 256 * (-23 + 20) =
// -768.
std::int32_t OpusGainOf(double Loudness) {
    return static_cast<std::int32_t>(std::lround(256 * (kOpusReference - Loudness)));
}

void AddReplayGain(AudioTags& Tags, std::string_view Kind, double Loudness, double Peak) {
    if (!std::isfinite(Loudness)) {
        return;
    }
    const std::string prefix = "REPLAYGAIN_" + std::string(Kind);
    Tags.emplace_back(prefix + "_GAIN", Printed("%+.2f dB", kReplayGainReference - Loudness));
    Tags.emplace_back(prefix + "_PEAK", Printed("%.6f", Peak));
}

void AddR128Gain(AudioTags& Tags, std::string_view Kind, double Loudness, std::int32_t HeaderGain) {
    if (std::isfinite(Loudness)) {
        // With a header gain of -768, a track at -20 LUFS gets "0".
        Tags.emplace_back("R128_" + std::string(Kind) + "_GAIN",
                          std::to_string(OpusGainOf(Loudness) - HeaderGain));
    }
}

} // namespace vorlane

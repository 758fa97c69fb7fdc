#include "export/Loudness.h"

#include "audio/output/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace vorlane {

void LoudnessMeter::Free::operator()(ebur128_state* state) const {
    ebur128_destroy(&state);
}

LoudnessMeter::LoudnessMeter(Peak peak)
    : state_(ebur128_init(2, audio::kOutputRate,
                          EBUR128_MODE_I | (peak == Peak::True ? EBUR128_MODE_TRUE_PEAK : 0))) {
    if (!state_) {
        throw std::bad_alloc();
    }
}

LoudnessMeter::~LoudnessMeter() = default;
LoudnessMeter::LoudnessMeter(LoudnessMeter&&) noexcept = default;
LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&&) noexcept = default;

void LoudnessMeter::Add(std::span<const std::int16_t> interleavedStereo) {
    ebur128_add_frames_short(state_.get(), interleavedStereo.data(), interleavedStereo.size() / 2);
}

void LoudnessMeter::Add(std::span<const float> interleavedStereo) {
    ebur128_add_frames_float(state_.get(), interleavedStereo.data(), interleavedStereo.size() / 2);
}

double LoudnessMeter::Integrated() const {
    double loudness = -std::numeric_limits<double>::infinity();
    ebur128_loudness_global(state_.get(), &loudness);
    return loudness;
}

double LoudnessMeter::TruePeak() const {
    double peak = 0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double channelPeak = 0;
        ebur128_true_peak(state_.get(), channel, &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    return peak;
}

double LoudnessMeter::Combined(std::span<const LoudnessMeter> meters) {
    std::vector<ebur128_state*> states;
    for (const auto& meter : meters) {
        states.push_back(meter.state_.get());
    }
    double loudness = -std::numeric_limits<double>::infinity();
    ebur128_loudness_global_multiple(states.data(), states.size(), &loudness);
    return loudness;
}

double GainOf(double decibels) {
    return std::pow(10.0, decibels / 20);
}

double DecibelsOf(double gain) {
    return 20 * std::log10(gain);
}

} // namespace vorlane

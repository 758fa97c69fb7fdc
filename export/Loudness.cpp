#include "export/Loudness.h"

#include "audio/output/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace vorlane {
namespace {

constexpr std::uint64_t kHopFrames = audio::kOutputRate / 10; // 100 ms
constexpr std::uint64_t kBlockFrames = 4 * kHopFrames;        // 400 ms
constexpr double kAbsoluteGate = -70;                         // LUFS
constexpr double kRelativeGate = -10;                         // LU
constexpr double kLoudnessOffset = -0.691;                    // BS.1770

double EnergyOf(double lufs) {
    return std::pow(10.0, (lufs - kLoudnessOffset) / 10);
}

double LufsOf(double energy) {
    return kLoudnessOffset + 10 * std::log10(energy);
}

template <typename Sample>
int AddFrames(ebur128_state* state, const Sample* samples, std::size_t frames) {
    if constexpr (std::is_same_v<Sample, float>) {
        return ebur128_add_frames_float(state, samples, frames);
    } else {
        return ebur128_add_frames_short(state, samples, frames);
    }
}

} // namespace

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
    AddInHops(interleavedStereo);
}

void LoudnessMeter::Add(std::span<const float> interleavedStereo) {
    AddInHops(interleavedStereo);
}

// Split where a gating block ends, to read each block as it completes.
template <typename Sample>
void LoudnessMeter::AddInHops(std::span<const Sample> interleavedStereo) {
    auto left = interleavedStereo.size() / 2;
    const Sample* samples = interleavedStereo.data();
    while (left > 0) {
        const auto frames = std::min<std::uint64_t>(left, kHopFrames - frames_ % kHopFrames);
        AddFrames(state_.get(), samples, frames);
        samples += 2 * frames;
        left -= frames;
        frames_ += frames;
        if (frames_ % kHopFrames == 0 && frames_ >= kBlockFrames) {
            NoteBlock();
        }
    }
}

void LoudnessMeter::NoteBlock() {
    double lufs = -std::numeric_limits<double>::infinity();
    ebur128_loudness_momentary(state_.get(), &lufs);
    blocks_.push_back(std::isfinite(lufs) ? EnergyOf(lufs) : 0);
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

std::size_t LoudnessMeter::BlocksWithin(std::uint64_t frames) {
    return frames < kBlockFrames
               ? 0
               : static_cast<std::size_t>((frames - kBlockFrames) / kHopFrames + 1);
}

double LoudnessMeter::Gated(std::span<const double> blockEnergies, double powerGain) {
    const auto meanAbove = [&](double gate) {
        double sum = 0;
        std::size_t count = 0;
        for (const double energy : blockEnergies) {
            if (energy * powerGain > gate) {
                sum += energy * powerGain;
                ++count;
            }
        }
        return count == 0 ? 0 : sum / static_cast<double>(count);
    };
    const double absolute = meanAbove(EnergyOf(kAbsoluteGate));
    if (absolute == 0) {
        return -std::numeric_limits<double>::infinity();
    }
    const double relative =
        std::max(EnergyOf(kAbsoluteGate), absolute * std::pow(10.0, kRelativeGate / 10));
    return LufsOf(meanAbove(relative));
}

double GainOf(double decibels) {
    return std::pow(10.0, decibels / 20);
}

double DecibelsOf(double gain) {
    return 20 * std::log10(gain);
}

} // namespace vorlane

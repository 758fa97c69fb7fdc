/*
 * Measures integrated loudness by BS.1770 gating, and optionally true peak through libebur128. Add
 * cuts its input into 100 ms hops; Weigh filters each piece and sums its squares, and NoteHop
 * turns the last four hops into one 400 ms block energy. Integrated gates the stored energies only
 * when asked, so Gated can also be run on other selections of blocks or with a gain applied.
 * Filter states and the frame count carry over between calls, so how the input is divided into
 * blocks does not matter, but its order does.
 */
#include "export/Loudness.h"

#include "audio/output/AudioOutput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <type_traits>
#include <vector>

namespace vorlane {
namespace {

constexpr std::uint64_t kHopFrames = audio::kOutputRate / 10; // 100 ms
constexpr std::uint64_t kBlockFrames = 4 * kHopFrames;        // 400 ms
constexpr double kAbsoluteGate = -70;                         // LUFS
constexpr double kRelativeGate = -10;                         // LU
constexpr double kLoudnessOffset = -0.691;                    // BS.1770

// The inverse of LufsOf. It lets the gates be compared as energies, without a logarithm for each
// block.
double EnergyOf(double lufs) {
    return std::pow(10.0, (lufs - kLoudnessOffset) / 10);
}

double LufsOf(double energy) {
    return kLoudnessOffset + 10 * std::log10(energy);
}

// A biquad's coefficients, a0 being 1.
struct Biquad {
    double b0, b1, b2, a1, a2;
};

// BS.1770's K-weighting at the output rate, by the bilinear transform of its
// analogue filters: a high shelf of +4 dB above 1.7 kHz, then a high pass at 38 Hz.
struct KWeighting {
    Biquad shelf{};
    Biquad pass{};
    KWeighting() {
        constexpr double kShelfHz = 1681.974450955533;
        constexpr double kShelfDb = 3.999843853973347;
        constexpr double kShelfQ = 0.7071752369554196;
        constexpr double kPassHz = 38.13547087602444;
        constexpr double kPassQ = 0.5003270373238773;
        // The tangent prewarps the corner frequency, so the digital filter's corner falls on
        // kShelfHz whatever the output rate.
        double k = std::tan(std::numbers::pi * kShelfHz / audio::kOutputRate);
        const double vh = std::pow(10.0, kShelfDb / 20);
        const double vb = std::pow(vh, 0.4996667741545416);
        double a0 = 1 + k / kShelfQ + k * k;
        shelf = {(vh + vb * k / kShelfQ + k * k) / a0, 2 * (k * k - vh) / a0,
                 (vh - vb * k / kShelfQ + k * k) / a0, 2 * (k * k - 1) / a0,
                 (1 - k / kShelfQ + k * k) / a0};
        k = std::tan(std::numbers::pi * kPassHz / audio::kOutputRate);
        a0 = 1 + k / kPassQ + k * k;
        // The numerator stays 1, -2, 1 without division by a0, as BS.1770 gives it; the offset in
        // kLoudnessOffset goes with that scaling.
        pass = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / kPassQ + k * k) / a0};
    }
};

const KWeighting& Weighting() {
    // Built on first use and shared by all meters; it is constant, since the changing filter state
    // lives in each meter's channels.
    static const KWeighting weighting;
    return weighting;
}

// Transposed direct form II.
double Filter(const Biquad& f, std::array<double, 2>& z, double x) {
    const double y = f.b0 * x + z[0];
    // z[0] must be updated first, as it needs the z[1] of the previous sample.
    z[0] = f.b1 * x - f.a1 * y + z[1];
    z[1] = f.b2 * x - f.a2 * y;
    return y;
}

double Normalized(float sample) {
    return sample;
}
// Brings 16-bit samples to the float overload's scale, where full scale is 1, so both Add
// overloads measure alike.
double Normalized(std::int16_t sample) {
    return sample * (1.0 / 32768);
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
    // ebur128_destroy wants the address of the pointer, which it nulls; here that is only the
    // parameter's copy.
    ebur128_destroy(&state);
}

LoudnessMeter::LoudnessMeter(Peak peak) {
    if (peak == Peak::True) {
        // Only the true peak is left to the library; loudness comes from the filters here.
        truePeak_.reset(ebur128_init(2, audio::kOutputRate, EBUR128_MODE_TRUE_PEAK));
        if (!truePeak_) {
            throw std::bad_alloc();
        }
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

// Split where a hop ends, to read each gating block as it completes.
template <typename Sample>
void LoudnessMeter::AddInHops(std::span<const Sample> interleavedStereo) {
    auto left = interleavedStereo.size() / 2;
    const Sample* samples = interleavedStereo.data();
    while (left > 0) {
        // At most what completes the current hop: with 100 frames already in it, the first piece
        // is kHopFrames - 100, and later ones are whole hops until the rest runs out.
        const auto frames = std::min<std::uint64_t>(left, kHopFrames - frames_ % kHopFrames);
        if (truePeak_) {
            AddFrames(truePeak_.get(), samples, frames);
        }
        Weigh(samples, frames);
        samples += 2 * frames;
        left -= frames;
        frames_ += frames;
        if (frames_ % kHopFrames == 0) {
            NoteHop();
        }
    }
}

// Both channels in one pass: their filters are two independent chains of
// dependent operations, which the processor then overlaps.
template <typename Sample> void LoudnessMeter::Weigh(const Sample* samples, std::size_t frames) {
    const auto& weighting = Weighting();
    // Worked on as local copies and stored back after the loop, so the filter states need not go
    // through memory shared with the samples.
    auto left = channels_[0];
    auto right = channels_[1];
    for (std::size_t i = 0; i < frames; ++i) {
        const double l = Filter(weighting.pass, left.pass,
                                Filter(weighting.shelf, left.shelf, Normalized(samples[2 * i])));
        const double r =
            Filter(weighting.pass, right.pass,
                   Filter(weighting.shelf, right.shelf, Normalized(samples[2 * i + 1])));
        left.squares += l * l;
        right.squares += r * r;
    }
    channels_ = {left, right};
}

void LoudnessMeter::NoteHop() {
    // Drops the oldest hop and frees the last place for the one just completed, summed over both
    // channels with equal weight.
    std::rotate(hops_.begin(), hops_.begin() + 1, hops_.end());
    hops_.back() = 0;
    for (auto& channel : channels_) {
        hops_.back() += channel.squares;
        channel.squares = 0;
        // Long silence would leave the filters on denormal values, which are slow.
        for (auto* state : {&channel.shelf, &channel.pass}) {
            for (auto& value : *state) {
                value = std::abs(value) < 1e-30 ? 0 : value;
            }
        }
    }
    // Before the fourth hop the window is not yet full, so no block is noted. From then on each
    // hop yields one, overlapping the previous by three quarters.
    if (frames_ >= kBlockFrames) {
        double sum = 0;
        for (const double hop : hops_) {
            sum += hop;
        }
        blocks_.push_back(sum / kBlockFrames);
    }
}

double LoudnessMeter::Integrated() const {
    return Gated(blocks_);
}

double LoudnessMeter::TruePeak() const {
    double peak = 0;
    for (unsigned channel = 0; truePeak_ && channel < 2; ++channel) {
        double channelPeak = 0;
        // A linear amplitude, 1.0 being full scale; without a true peak state the loop never runs
        // and the result is 0.
        ebur128_true_peak(truePeak_.get(), channel, &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    return peak;
}

// The number of blocks noted after that many frames: six hops give (6 - 4) + 1 = 3. The early
// return keeps the unsigned subtraction from wrapping.
std::size_t LoudnessMeter::BlocksWithin(std::uint64_t frames) {
    return frames < kBlockFrames
               ? 0
               : static_cast<std::size_t>((frames - kBlockFrames) / kHopFrames + 1);
}

// powerGain multiplies energies, so it is the square of an amplitude factor. It applies before the
// gates, since a gain can lift quiet blocks over the absolute one.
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
    // Energies that pass the gate are above zero, so 0 can only mean that no block passed.
    if (absolute == 0) {
        return -std::numeric_limits<double>::infinity();
    }
    // Ten LU below the first mean, but not under the absolute gate: a mean of -20 LUFS gates at
    // -30, one of -65 at -70. The loudest block passes either way, so LufsOf is not given 0 below.
    const double relative =
        std::max(EnergyOf(kAbsoluteGate), absolute * std::pow(10.0, kRelativeGate / 10));
    return LufsOf(meanAbove(relative));
}

// Decibels of amplitude, hence 20 where the energies above use 10: 6 dB is a factor of about 2
// here, but about 4 in power.
double GainOf(double decibels) {
    return std::pow(10.0, decibels / 20);
}

double DecibelsOf(double gain) {
    return 20 * std::log10(gain);
}

} // namespace vorlane

/*
 * Supplies the sample-by-sample arithmetic of the music generator, from seeded random draws to the
 * final 16-bit samples. Oscillators, filters and the envelope cursor carry state from one call to
 * the next, so each instance serves one signal and is stepped once per frame, in order. Notes are
 * added into a StereoBuffer, which echo and fades then change in place before its level is
 * measured and ToPcm writes it out. Measuring and writing read the channels through one helper, so
 * a mono level is that of the averaged signal actually written.
 */
#include "tools/demo/SynthDsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorlane::tools {

std::uint64_t Prng::Next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

double Prng::Fraction() {
    // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and never 1.
    return static_cast<double>(Next() >> 11U) * 0x1p-53;
}

double Prng::Between(double low, double high) {
    return low + (high - low) * Fraction();
}

std::uint32_t Prng::Index(std::uint32_t count) {
    // The high half of a 32 by 32 bit product scales the draw without a division: with count 3, a
    // draw of 0x80000000 gives 1. A count of 0 gives 0.
    return static_cast<std::uint32_t>(((Next() >> 32U) * count) >> 32U);
}

std::uint64_t MixSeed(std::initializer_list<std::uint64_t> parts) {
    std::uint64_t seed = 0x6A09E667F3BCC908ULL;
    for (const std::uint64_t part : parts) {
        // Each part is scrambled together with all before it, so the order of the parts matters.
        seed = Prng(seed ^ part).Next();
    }
    return seed;
}

double MidiToHz(double note) {
    return 440.0 * std::exp2((note - 69.0) / 12.0);
}

double DbToGain(double decibels) {
    return std::pow(10.0, decibels / 20.0);
}

double SmoothStep(double x) {
    if (x <= 0.0) {
        return 0.0;
    }
    if (x >= 1.0) {
        return 1.0;
    }
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

double Envelope::At(double seconds, double held) const {
    const auto level = [this](double t) {
        if (t < attack) {
            return SmoothStep(t / attack);
        }
        // At t = attack the exponential is 1, so the fall begins at the full level where the
        // attack ended.
        return sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
    };
    if (seconds < 0.0) {
        return 0.0;
    }
    if (seconds <= held) {
        return level(seconds);
    }
    // The release scales the level reached at `held`, not the sustain level: a note let go halfway
    // through its attack falls from 0.5.
    return level(held) * (1.0 - SmoothStep((seconds - held) / release));
}

Rotation::Rotation(double angle, double step)
    : cos_(std::cos(angle)), sin_(std::sin(angle)), stepCos_(std::cos(step)),
      stepSin_(std::sin(step)) {}

void Rotation::Advance() {
    // The new cosine waits in a local because the sine's update still needs the old one.
    const double turned = cos_ * stepCos_ - sin_ * stepSin_;
    sin_ = sin_ * stepCos_ + cos_ * stepSin_;
    cos_ = turned;
}

// Only a reference to the envelope is kept, so it must outlive the cursor. The ramp given here is
// a placeholder that Enter replaces at once.
EnvelopeCursor::EnvelopeCursor(const Envelope& envelope, double held, double rate)
    : envelope_(envelope), held_(held), rate_(rate), ramp_(0.0, 0.0),
      fallStep_(std::exp(-1.0 / (envelope.decay * rate))) {
    Enter(Stage::Attack, 0.0);
}

// A stage starts from the formula and goes on by steps; each stage ends where At() leaves it.
void EnvelopeCursor::Enter(Stage stage, double seconds) {
    stage_ = stage;
    const double pi = std::numbers::pi;
    switch (stage) {
    case Stage::Attack:
        // The attack is half a turn: 0.35 s at 48000 Hz takes 16800 steps of pi / 16800.
        ramp_ = Rotation(pi * seconds / envelope_.attack, pi / (envelope_.attack * rate_));
        break;
    case Stage::Fall:
        fall_ = std::exp(-(seconds - envelope_.attack) / envelope_.decay);
        break;
    case Stage::Release:
        releaseFrom_ = envelope_.At(held_, held_);
        // The first release frame may lie a fraction of a frame past `held`; starting the angle
        // there keeps the ramp in step with At().
        ramp_ =
            Rotation(pi * (seconds - held_) / envelope_.release, pi / (envelope_.release * rate_));
        break;
    case Stage::Done:
        break;
    }
}

double EnvelopeCursor::Next() {
    const double seconds = static_cast<double>(frame_++) / rate_;
    // Release is tested first, so a note let go during its attack never enters the fall. A release
    // shorter than the time already passed goes on to Done in the same call.
    if (stage_ != Stage::Release && stage_ != Stage::Done && seconds > held_) {
        Enter(Stage::Release, seconds);
    }
    if (stage_ == Stage::Attack && seconds >= envelope_.attack) {
        Enter(Stage::Fall, seconds);
    }
    if (stage_ == Stage::Release && seconds - held_ >= envelope_.release) {
        stage_ = Stage::Done;
    }
    double level = 0.0;
    switch (stage_) {
    case Stage::Attack:
        level = 0.5 - 0.5 * ramp_.Cos();
        ramp_.Advance();
        break;
    case Stage::Fall:
        level = envelope_.sustain + (1.0 - envelope_.sustain) * fall_;
        fall_ *= fallStep_;
        break;
    case Stage::Release:
        level = releaseFrom_ * (0.5 + 0.5 * ramp_.Cos());
        ramp_.Advance();
        break;
    case Stage::Done:
        break;
    }
    return level;
}

// The cap of 0.49 cycles a sample keeps the two rounded zones in Next() from overlapping and lets
// one subtraction wrap the phase.
SawOscillator::SawOscillator(double hz, double rate, double phase)
    : phase_(phase), step_(std::min(hz / rate, 0.49)) {}

double SawOscillator::Next() {
    // PolyBLEP: round off the jump of the ramp over one sample on either side.
    double value = 2.0 * phase_ - 1.0;
    if (phase_ < step_) {
        const double x = phase_ / step_;
        // At phase 0 the correction lifts -1 to 0, and just before the wrap the other branch
        // lowers 1 to 0, so both sides meet. One step away from the jump it is 0.
        value -= x + x - x * x - 1.0;
    } else if (phase_ > 1.0 - step_) {
        const double x = (phase_ - 1.0) / step_;
        value -= x * x + x + x + 1.0;
    }
    phase_ += step_;
    if (phase_ >= 1.0) {
        phase_ -= 1.0;
    }
    return value;
}

// The phase is in cycles: 0.25 starts at the crest.
SineOscillator::SineOscillator(double hz, double rate, double phase)
    : rotation_(2.0 * std::numbers::pi * phase, 2.0 * std::numbers::pi * hz / rate) {}

double SineOscillator::Next() {
    const double value = rotation_.Sin();
    rotation_.Advance();
    return value;
}

StateVariableFilter::StateVariableFilter(double rate, double cutoffHz, double q)
    : rate_(rate), damping_(1.0 / q) {
    SetCutoff(cutoffHz);
}

void StateVariableFilter::SetCutoff(double cutoffHz) {
    // The tangent grows without bound towards half the sample rate, hence the upper limit: at 8000
    // Hz a cutoff of 9000 becomes 3600.
    const double hz = std::clamp(cutoffHz, 10.0, 0.45 * rate_);
    g_ = std::tan(std::numbers::pi * hz / rate_);
    // Only coefficients change here, not s1_ and s2_, so a voice can sweep the cutoff while the
    // filter runs.
    a1_ = 1.0 / (1.0 + g_ * (g_ + damping_));
    a2_ = g_ * a1_;
    a3_ = g_ * a2_;
}

// Solves both integrators for the current sample, then moves their states on. The high output is
// the remainder: low + damping * band + high equals the input.
StateVariableFilter::Outputs StateVariableFilter::Process(double input) {
    const double v3 = input - s2_;
    const double v1 = a1_ * s1_ + a2_ * v3;
    const double v2 = s2_ + a2_ * s1_ + a3_ * v3;
    s1_ = 2.0 * v1 - s1_;
    s2_ = 2.0 * v2 - s2_;
    return {v2, v1, input - damping_ * v1 - v2};
}

DcBlocker::DcBlocker(double rate, double cutoffHz)
    : pole_(std::exp(-2.0 * std::numbers::pi * cutoffHz / rate)) {}

double DcBlocker::Process(double input) {
    // A constant input adds nothing after its first sample, and the output then shrinks by pole_
    // each frame, about 0.998 for 15 Hz at 48000 Hz.
    lastOutput_ = input - lastInput_ + pole_ * lastOutput_;
    lastInput_ = input;
    return lastOutput_;
}

PanGains Pan(double position) {
    // The angle runs from 0 to a quarter turn, so the squared gains add up to 1; the centre gives
    // 0.707 a side. Clamping matters because voices add offsets to a note's pan.
    const double angle = (std::clamp(position, -1.0, 1.0) + 1.0) * std::numbers::pi / 4.0;
    return {std::cos(angle), std::sin(angle)};
}

StereoBuffer::StereoBuffer(std::uint32_t rate, std::size_t frames)
    : rate_(rate), left_(frames), right_(frames) {}

std::size_t StereoBuffer::FrameAt(double seconds) const {
    const double frame = std::round(std::max(seconds, 0.0) * rate_);
    // The result can equal Frames(), which serves as a loop's end but not as an index.
    return std::min(static_cast<std::size_t>(frame), Frames());
}

void StereoBuffer::Add(std::size_t frame, double left, double right) {
    left_[frame] += left;
    right_[frame] += right;
}

void ApplyEcho(StereoBuffer& buffer, double delaySeconds, double feedback, double mix) {
    // At least one frame of delay means the loop reads only line entries already written. A delay
    // as long as the buffer yields no repeats.
    const std::size_t delay = std::max<std::size_t>(buffer.FrameAt(delaySeconds), 1);
    const double softening = 0.35; // one-pole low-pass on every repeat
    auto& left = buffer.Left();
    auto& right = buffer.Right();
    std::vector<double> lineLeft(left.size());
    std::vector<double> lineRight(right.size());
    double fromLeft = 0.0;
    double fromRight = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const double delayedLeft = i >= delay ? lineLeft[i - delay] : 0.0;
        const double delayedRight = i >= delay ? lineRight[i - delay] : 0.0;
        // Each side repeats what the other side sent: the echoes bounce left and right.
        fromRight += softening * (delayedRight - fromRight);
        fromLeft += softening * (delayedLeft - fromLeft);
        // The lines must take the dry sample before the repeats are mixed into it below, or `mix`
        // would leak into the feedback. A click of 1 on the left returns on the right as 0.35 *
        // mix after one delay.
        lineLeft[i] = left[i] + feedback * fromRight;
        lineRight[i] = right[i] + feedback * fromLeft;
        left[i] += mix * fromRight;
        right[i] += mix * fromLeft;
    }
}

void FadeEdges(StereoBuffer& buffer, double fadeInSeconds, double fadeOutSeconds) {
    const std::size_t frames = buffer.Frames();
    // A minimum of one frame avoids dividing by zero and still silences the edge frame.
    const double fadeIn = std::max(fadeInSeconds * buffer.Rate(), 1.0);
    const double fadeOut = std::max(fadeOutSeconds * buffer.Rate(), 1.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double fromStart = static_cast<double>(i);
        const double fromEnd = static_cast<double>(frames - 1 - i);
        if (fromStart >= fadeIn && fromEnd >= fadeOut) {
            continue;
        }
        // Multiplying both gains lets the fades overlap in a clip shorter than their sum.
        const double gain = SmoothStep(fromStart / fadeIn) * SmoothStep(fromEnd / fadeOut);
        buffer.Left()[i] *= gain;
        buffer.Right()[i] *= gain;
    }
}

namespace {

double ChannelValue(const StereoBuffer& buffer, std::uint16_t channels, std::size_t frame,
                    std::uint16_t channel) {
    if (channels == 1) {
        return 0.5 * (buffer.Left()[frame] + buffer.Right()[frame]);
    }
    return channel == 0 ? buffer.Left()[frame] : buffer.Right()[frame];
}

} // namespace

// The frame limit lets RenderPadHalves set its level from the first half alone. Silence returns 0.
double PeakOf(const StereoBuffer& buffer, std::uint16_t channels, std::size_t frames) {
    double peak = 0.0;
    for (std::size_t i = 0; i < std::min(frames, buffer.Frames()); ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            peak = std::max(peak, std::abs(ChannelValue(buffer, channels, i, c)));
        }
    }
    return peak;
}

double RmsOf(const StereoBuffer& buffer, std::uint16_t channels) {
    double energy = 0.0;
    for (std::size_t i = 0; i < buffer.Frames(); ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            const double value = ChannelValue(buffer, channels, i, c);
            energy += value * value;
        }
    }
    // The divisor is at least 1, so an empty buffer gives 0 instead of 0 / 0.
    return std::sqrt(energy /
                     static_cast<double>(std::max<std::size_t>(buffer.Frames() * channels, 1)));
}

std::vector<std::int16_t> ToPcm(const StereoBuffer& buffer, std::uint16_t channels, double scale) {
    // Callers divide by the measured peak, so silence makes the scale infinite, and infinity times
    // a zero sample would be NaN.
    const double toPcm = std::isfinite(scale) ? scale * 32767.0 : 0.0; // a silent buffer
    std::vector<std::int16_t> pcm;
    pcm.reserve(buffer.Frames() * channels);
    for (std::size_t i = 0; i < buffer.Frames(); ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            // Clamping comes before the cast, since converting an out-of-range double is
            // undefined. The range is symmetric, so -32768 is never written.
            const double value = std::clamp(
                std::round(ChannelValue(buffer, channels, i, c) * toPcm), -32767.0, 32767.0);
            pcm.push_back(static_cast<std::int16_t>(value));
        }
    }
    return pcm;
}

} // namespace vorlane::tools

#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Small building blocks of the music generator: random numbers, envelopes, oscillators,
// a filter and the float buffer that clips are mixed into. Everything is deterministic:
// the same calls give the same samples on every run.
namespace vorlane::tools {

// SplitMix64: tiny, and unlike the standard distributions the same with every library.
class Prng {
public:
    explicit Prng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    double Fraction(); // [0, 1)
    double Between(double low, double high);
    std::uint32_t Index(std::uint32_t count); // [0, count)

private:
    std::uint64_t state_;
};

std::uint64_t MixSeed(std::initializer_list<std::uint64_t> parts);

double MidiToHz(double note);
double DbToGain(double decibels);

// 0 below 0, 1 above 1, a raised cosine in between: no corner at either end, so no click.
double SmoothStep(double x);

// A held note: raised-cosine attack, exponential fall to the sustain level, raised-cosine
// release that reaches exactly 0 `release` seconds after the note is let go.
struct Envelope {
    double attack;
    double decay; // time constant of the fall to sustain
    double sustain;
    double release;

    double At(double seconds, double held) const;
    double Duration(double held) const { return held + release; }
};

// A point turning round the unit circle by a fixed angle a step: cosine and sine of an angle
// that grows linearly, with no sin() or cos() per step.
class Rotation {
public:
    Rotation(double angle, double step);
    double Cos() const { return cos_; }
    double Sin() const { return sin_; }
    void Advance();

private:
    double cos_;
    double sin_;
    double stepCos_;
    double stepSin_;
};

// Envelope::At frame after frame (frame n at n / rate seconds): the same levels, with the
// exponential fall a product and the raised cosines a rotation, as the voices need them
// for every frame.
class EnvelopeCursor {
public:
    EnvelopeCursor(const Envelope& envelope, double held, double rate);
    double Next();

private:
    enum class Stage : std::uint8_t { Attack, Fall, Release, Done };
    void Enter(Stage stage, double seconds);

    const Envelope& envelope_;
    double held_;
    double rate_;
    std::size_t frame_ = 0;
    Stage stage_ = Stage::Attack;
    Rotation ramp_;
    double fall_ = 1.0; // exp(-(t - attack) / decay)
    double fallStep_;
    double releaseFrom_ = 0.0; // the level when the note is let go
};

// Band-limited sawtooth (PolyBLEP), -1..1.
class SawOscillator {
public:
    SawOscillator(double hz, double rate, double phase);
    double Next();

private:
    double phase_;
    double step_;
};

class SineOscillator {
public:
    SineOscillator(double hz, double rate, double phase = 0.0);
    double Next();

private:
    Rotation rotation_;
};

// Topology-preserving state-variable filter: stable at any cutoff, cheap to sweep.
class StateVariableFilter {
public:
    struct Outputs {
        double low;
        double band;
        double high;
    };

    StateVariableFilter(double rate, double cutoffHz, double q);
    void SetCutoff(double cutoffHz);
    Outputs Process(double input);

private:
    double rate_;
    double damping_;
    double g_ = 0.0;
    double a1_ = 0.0, a2_ = 0.0, a3_ = 0.0;
    double s1_ = 0.0, s2_ = 0.0;
};

// One-pole high-pass a little below the lowest note: takes the offset out of a voice
// (a plucked string's loop, a kick's first half-cycle) so that no record carries DC.
class DcBlocker {
public:
    DcBlocker(double rate, double cutoffHz = 15.0);
    double Process(double input);

private:
    double pole_;
    double lastInput_ = 0.0;
    double lastOutput_ = 0.0;
};

struct PanGains {
    double left;
    double right;
};
// Equal-power gains for a position from -1 (left) to 1 (right).
PanGains Pan(double position);

// Two float channels that notes are mixed into before the clip is finished into PCM.
class StereoBuffer {
public:
    StereoBuffer(std::uint32_t rate, std::size_t frames);

    double Rate() const { return rate_; }
    std::size_t Frames() const { return left_.size(); }
    std::size_t FrameAt(double seconds) const; // rounded, clamped to Frames()
    void Add(std::size_t frame, double left, double right);

    std::vector<double>& Left() { return left_; }
    std::vector<double>& Right() { return right_; }
    const std::vector<double>& Left() const { return left_; }
    const std::vector<double>& Right() const { return right_; }

private:
    double rate_;
    std::vector<double> left_;
    std::vector<double> right_;
};

// Ping-pong echo with softened repeats; the repeats stay inside the buffer.
void ApplyEcho(StereoBuffer& buffer, double delaySeconds, double feedback, double mix);
// Raised-cosine fades; the first and the last frame become exactly 0.
void FadeEdges(StereoBuffer& buffer, double fadeInSeconds, double fadeOutSeconds);
// The highest absolute sample of the first `frames` frames (one channel: the average of both).
double PeakOf(const StereoBuffer& buffer, std::uint16_t channels, std::size_t frames);
// The root mean square of the whole buffer, as PeakOf takes its channels.
double RmsOf(const StereoBuffer& buffer, std::uint16_t channels);
// Scales the buffer by `scale` (full scale 1) and rounds it into interleaved 16-bit samples
// (one channel: the average of both).
std::vector<std::int16_t> ToPcm(const StereoBuffer& buffer, std::uint16_t channels, double scale);

} // namespace vorlane::tools

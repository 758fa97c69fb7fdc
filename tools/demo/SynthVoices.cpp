#include "tools/demo/SynthVoices.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace vorlane::tools {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

constexpr Envelope kPadEnvelope{0.35, 1.5, 0.8, 0.35};
constexpr Envelope kBassEnvelope{0.006, 0.35, 0.6, 0.08};
constexpr Envelope kArpEnvelope{0.003, 0.22, 0.3, 0.12};
constexpr Envelope kBellEnvelope{0.002, 1.1, 0.0, 0.5};
constexpr Envelope kPluckEnvelope{0.002, 100.0, 1.0, 0.25}; // the string decays by itself
constexpr Envelope kKickEnvelope{0.004, 0.13, 0.0, 0.2};
constexpr Envelope kRimEnvelope{0.001, 0.06, 0.0, 0.1};
constexpr Envelope kShakerEnvelope{0.008, 0.035, 0.0, 0.06};
constexpr Envelope kChoirEnvelope{0.45, 1.5, 0.85, 0.4};
constexpr Envelope kOrganEnvelope{0.04, 1.0, 1.0, 0.3};
constexpr Envelope kMarimbaEnvelope{0.004, 0.3, 0.0, 0.2};
constexpr Envelope kElectricPianoEnvelope{0.002, 0.9, 0.3, 0.3};
constexpr Envelope kFluteEnvelope{0.05, 0.5, 0.8, 0.12};

const Envelope& EnvelopeOf(Voice voice) {
    switch (voice) {
    case Voice::Pad:
        return kPadEnvelope;
    case Voice::Bass:
        return kBassEnvelope;
    case Voice::Arp:
        return kArpEnvelope;
    case Voice::Bell:
        return kBellEnvelope;
    case Voice::Pluck:
        return kPluckEnvelope;
    case Voice::Kick:
        return kKickEnvelope;
    case Voice::Rim:
        return kRimEnvelope;
    case Voice::Shaker:
        return kShakerEnvelope;
    case Voice::Choir:
        return kChoirEnvelope;
    case Voice::Organ:
        return kOrganEnvelope;
    case Voice::Marimba:
        return kMarimbaEnvelope;
    case Voice::ElectricPiano:
        return kElectricPianoEnvelope;
    case Voice::Flute:
        break;
    }
    return kFluteEnvelope;
}

// Drums ignore the note's length: each hit has its own short shape.
double DrumHold(Voice voice) {
    switch (voice) {
    case Voice::Kick:
        return 0.25;
    case Voice::Rim:
        return 0.12;
    case Voice::Shaker:
        return 0.06;
    default:
        return 0.0;
    }
}

bool IsDrum(Voice voice) {
    return DrumHold(voice) > 0.0;
}

double HeldSeconds(const Note& note) {
    return IsDrum(note.voice) ? DrumHold(note.voice) : note.length;
}

// Runs `sample(t)` over every frame the note sounds and mixes the result in, through a
// high-pass of its own: every voice is free of DC.
template <typename Sample> void MixFrames(StereoBuffer& out, const Note& note, Sample&& sample) {
    const std::size_t first = out.FrameAt(note.start);
    const std::size_t last = out.FrameAt(note.start + NoteSeconds(note));
    DcBlocker left(out.Rate());
    DcBlocker right(out.Rate());
    for (std::size_t frame = first; frame < last; ++frame) {
        const PanGains value = sample(static_cast<double>(frame - first) / out.Rate());
        out.Add(frame, left.Process(value.left), right.Process(value.right));
    }
}

template <typename Sample> void MixMono(StereoBuffer& out, const Note& note, Sample&& sample) {
    const PanGains pan = Pan(note.pan);
    EnvelopeCursor envelope(EnvelopeOf(note.voice), HeldSeconds(note), out.Rate());
    MixFrames(out, note, [&](double t) {
        const double value = sample(t) * envelope.Next() * note.velocity;
        return PanGains{value * pan.left, value * pan.right};
    });
}

// Three detuned saws spread across the stereo field, each side through a low-pass that
// opens with the envelope.
void RenderPad(StereoBuffer& out, const Note& note, const Timbre& timbre, Prng& random) {
    const double rate = out.Rate();
    const double hz = MidiToHz(note.pitch);
    const double spread = timbre.padDetuneCents / 1200.0;
    std::array<SawOscillator, 3> saws{
        SawOscillator(hz * std::exp2(-spread), rate, random.Fraction()),
        SawOscillator(hz, rate, random.Fraction()),
        SawOscillator(hz * std::exp2(spread), rate, random.Fraction())};
    const std::array<PanGains, 3> places{Pan(note.pan - 0.7), Pan(note.pan), Pan(note.pan + 0.7)};
    SineOscillator body(hz, rate, random.Fraction());
    StateVariableFilter left(rate, timbre.padCutoffHz, 0.8);
    StateVariableFilter right(rate, timbre.padCutoffHz, 0.8);
    EnvelopeCursor envelope(kPadEnvelope, note.length, rate);
    std::size_t frame = 0;
    MixFrames(out, note, [&](double) {
        const double level = envelope.Next();
        if (frame++ % 32 == 0) {
            const double cutoff = 1.5 * hz + timbre.padCutoffHz * (0.4 + 0.6 * level);
            left.SetCutoff(cutoff);
            right.SetCutoff(cutoff);
        }
        double sumLeft = 0.0;
        double sumRight = 0.0;
        for (std::size_t i = 0; i < saws.size(); ++i) {
            const double value = saws[i].Next();
            sumLeft += value * places[i].left;
            sumRight += value * places[i].right;
        }
        const double warmth = 0.6 * body.Next();
        const double gain = 0.2 * level * note.velocity;
        return PanGains{(left.Process(sumLeft).low + warmth) * gain,
                        (right.Process(sumRight).low + warmth) * gain};
    });
}

// A round sine with a filtered saw on top whose brightness fades quickly after each attack.
void RenderBass(StereoBuffer& out, const Note& note) {
    const double hz = MidiToHz(note.pitch);
    SineOscillator sine(hz, out.Rate());
    SawOscillator saw(hz, out.Rate(), 0.5);
    StateVariableFilter filter(out.Rate(), hz * 8.0, 0.9);
    std::size_t frame = 0;
    MixMono(out, note, [&](double t) {
        if (frame++ % 32 == 0) {
            filter.SetCutoff(hz * (2.0 + 6.0 * std::exp(-t / 0.12)));
        }
        return 0.55 * sine.Next() + 0.45 * filter.Process(saw.Next()).low;
    });
}

// The hiss of a strike: noise above 9 kHz for a few milliseconds, as loud as the area's air.
class StrikeNoise {
public:
    StrikeNoise(double rate, double air) : filter_(rate, 9000.0, 0.7), level_(0.25 * air) {}
    double At(double t, Prng& random) {
        return level_ * std::exp(-t / 0.015) * filter_.Process(random.Between(-1.0, 1.0)).high;
    }

private:
    StateVariableFilter filter_;
    double level_;
};

// A short synth pluck: a saw through a resonant low-pass that closes after the attack.
void RenderArp(StereoBuffer& out, const Note& note, const Timbre& timbre, Prng& random) {
    const double hz = MidiToHz(note.pitch);
    SawOscillator saw(hz, out.Rate(), 0.0);
    StateVariableFilter filter(out.Rate(), 3000.0, 1.4);
    StrikeNoise strike(out.Rate(), 0.5 * timbre.air);
    std::size_t frame = 0;
    MixMono(out, note, [&](double t) {
        if (frame++ % 16 == 0) {
            filter.SetCutoff(1.5 * hz + 2600.0 * std::exp(-t / 0.08));
        }
        return 0.5 * filter.Process(saw.Next()).low + strike.At(t, random);
    });
}

// Two-operator FM: the modulation index falls after the strike, leaving a purer tone.
void RenderBell(StereoBuffer& out, const Note& note, const Timbre& timbre, Prng& random) {
    const double hz = MidiToHz(note.pitch);
    const double step = hz / out.Rate();
    double carrier = 0.0;
    SineOscillator modulator(hz * timbre.bellRatio, out.Rate());
    // The index falls as exp(-t / 0.25).
    const double indexFall = std::exp(-1.0 / (0.25 * out.Rate()));
    double strike = 1.0;
    StrikeNoise hiss(out.Rate(), timbre.air);
    MixMono(out, note, [&](double t) {
        const double index = 0.3 + 1.7 * strike;
        strike *= indexFall;
        const double value = std::sin(kTwoPi * carrier + index * modulator.Next());
        carrier += step;
        carrier -= std::floor(carrier);
        return 0.5 * value + hiss.At(t, random);
    });
}

// Karplus-Strong string: a plucked shape circulating in a delay line one period long.
void RenderPluck(StereoBuffer& out, const Note& note, const Timbre& timbre, Prng& random) {
    const double hz = MidiToHz(note.pitch);
    const double period = out.Rate() / hz;
    const double loopGain = std::pow(0.001, 1.0 / (timbre.pluckRingSeconds * hz));
    // A string pulled aside near one end, with a little noise for the finger: warmer and with
    // lower peaks than a pure noise burst.
    std::vector<double> burst(static_cast<std::size_t>(std::ceil(period)));
    double smooth = 0.0;
    double mean = 0.0;
    for (std::size_t i = 0; i < burst.size(); ++i) {
        const double x = static_cast<double>(i) / period;
        const double shape = x < 0.2 ? x / 0.2 : (1.0 - x) / 0.8;
        smooth += 0.4 * (0.8 * shape + 0.2 * random.Between(-1.0, 1.0) - smooth);
        burst[i] = smooth;
        mean += smooth / static_cast<double>(burst.size());
    }
    for (double& value : burst) {
        value -= mean;
    }
    std::vector<double> string;
    const auto delayed = [&string](double delay) {
        const double position = static_cast<double>(string.size()) - delay;
        if (position < 0.0) {
            return 0.0;
        }
        const auto index = static_cast<std::size_t>(position);
        const double fraction = position - static_cast<double>(index);
        const double next = index + 1 < string.size() ? string[index + 1] : 0.0;
        return (1.0 - fraction) * string[index] + fraction * next;
    };
    // The two-point average in the loop adds half a sample of delay.
    const double delay = period - 0.5;
    MixMono(out, note, [&](double) {
        const double excitation = string.size() < burst.size() ? burst[string.size()] : 0.0;
        const double value = excitation + loopGain * 0.5 * (delayed(delay) + delayed(delay + 1.0));
        string.push_back(value);
        return 0.6 * value;
    });
}

// Two detuned saws, one a side, through the formants of an open vowel over a sine body:
// voices without words.
void RenderChoir(StereoBuffer& out, const Note& note, const Timbre& timbre, Prng& random) {
    const double rate = out.Rate();
    const double hz = MidiToHz(note.pitch);
    const double spread = timbre.padDetuneCents / 1200.0;
    SawOscillator leftSaw(hz * std::exp2(-spread), rate, random.Fraction());
    SawOscillator rightSaw(hz * std::exp2(spread), rate, random.Fraction());
    SineOscillator body(hz, rate, random.Fraction());
    // The area's brightness moves the formants a little.
    const double shift = timbre.padCutoffHz / 1600.0;
    struct Formants {
        StateVariableFilter first;
        StateVariableFilter second;
        double Process(double input) {
            return first.Process(input).band + 0.5 * second.Process(input).band;
        }
    };
    Formants left{{rate, 650.0 * shift, 5.0}, {rate, 1100.0 * shift, 6.0}};
    Formants right{{rate, 680.0 * shift, 5.0}, {rate, 1150.0 * shift, 6.0}};
    const PanGains pan = Pan(note.pan);
    EnvelopeCursor envelope(kChoirEnvelope, note.length, rate);
    MixFrames(out, note, [&](double) {
        const double gain = 0.3 * envelope.Next() * note.velocity;
        const double warmth = 0.5 * body.Next();
        return PanGains{(left.Process(leftSaw.Next()) + warmth) * gain * pan.left,
                        (right.Process(rightSaw.Next()) + warmth) * gain * pan.right};
    });
}

// Drawbars: sines at the fundamental and its harmonics, with a slow tremolo that moves from
// one side to the other.
void RenderOrgan(StereoBuffer& out, const Note& note, Prng& random) {
    const double rate = out.Rate();
    const double hz = MidiToHz(note.pitch);
    constexpr std::array kRatios{0.5, 1.0, 2.0, 3.0, 4.0, 6.0};
    constexpr std::array kLevels{0.35, 1.0, 0.55, 0.3, 0.2, 0.08};
    std::vector<SineOscillator> bars;
    std::vector<double> levels;
    for (std::size_t i = 0; i < kRatios.size(); ++i) {
        if (hz * kRatios[i] < 0.45 * rate) {
            bars.emplace_back(hz * kRatios[i], rate, random.Fraction());
            levels.push_back(kLevels[i]);
        }
    }
    SineOscillator tremolo(5.5, rate, random.Fraction());
    const PanGains pan = Pan(note.pan);
    EnvelopeCursor envelope(kOrganEnvelope, note.length, rate);
    MixFrames(out, note, [&](double) {
        double value = 0.0;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            value += levels[i] * bars[i].Next();
        }
        value *= 0.2 * envelope.Next() * note.velocity;
        const double sway = 0.15 * tremolo.Next();
        return PanGains{value * pan.left * (1.0 + sway), value * pan.right * (1.0 - sway)};
    });
}

// A struck bar: the fundamental, its tuned overtone near four times higher that dies fast,
// and the knock of the mallet.
void RenderMarimba(StereoBuffer& out, const Note& note, const Timbre& timbre, Prng& random) {
    const double hz = MidiToHz(note.pitch);
    SineOscillator fundamental(hz, out.Rate());
    SineOscillator overtone(hz * 3.93, out.Rate());
    const double overtoneFall = std::exp(-1.0 / (0.04 * out.Rate()));
    double overtoneLevel = 0.5;
    StrikeNoise knock(out.Rate(), 0.6 * timbre.air);
    MixMono(out, note, [&](double t) {
        const double value = fundamental.Next() + overtoneLevel * overtone.Next();
        overtoneLevel *= overtoneFall;
        return 0.6 * value + knock.At(t, random);
    });
}

// A tine piano: frequency modulation at the note's own frequency whose index falls after the
// strike, a bright tine an octave and a half above the overtones, and a gentle tremolo.
void RenderElectricPiano(StereoBuffer& out, const Note& note, Prng& random) {
    const double hz = MidiToHz(note.pitch);
    const double rate = out.Rate();
    SineOscillator modulator(hz, rate);
    double carrier = 0.0;
    const double step = hz / rate;
    const double indexFall = std::exp(-1.0 / (0.3 * rate));
    double strike = 1.0;
    SineOscillator tine(std::min(hz * 14.0, 0.45 * rate), rate);
    const double tineFall = std::exp(-1.0 / (0.02 * rate));
    double tineLevel = 0.12;
    SineOscillator tremolo(4.5, rate, random.Fraction());
    MixMono(out, note, [&](double) {
        const double index = 0.2 + 1.6 * strike;
        strike *= indexFall;
        const double value = std::sin(kTwoPi * carrier + index * modulator.Next());
        carrier += step;
        carrier -= std::floor(carrier);
        const double bright = tineLevel * tine.Next();
        tineLevel *= tineFall;
        return 0.5 * (value + bright) * (1.0 + 0.12 * tremolo.Next());
    });
}

// A breathy flute: a nearly pure tone with a vibrato that grows in, and breath noise.
void RenderFlute(StereoBuffer& out, const Note& note, const Timbre& timbre, Prng& random) {
    const double rate = out.Rate();
    const double hz = MidiToHz(note.pitch);
    double phase = random.Fraction();
    SineOscillator vibrato(5.2, rate);
    StateVariableFilter breath(rate, std::min(3.0 * hz, 0.4 * rate), 1.5);
    StateVariableFilter air(rate, 9000.0, 0.7);
    MixMono(out, note, [&](double t) {
        const double depth = 0.004 * std::min(t / 0.4, 1.0);
        phase += hz * (1.0 + depth * vibrato.Next()) / rate;
        phase -= std::floor(phase);
        const double tone = std::sin(kTwoPi * phase) + 0.18 * std::sin(2.0 * kTwoPi * phase) +
                            0.06 * std::sin(3.0 * kTwoPi * phase);
        const double noise = random.Between(-1.0, 1.0);
        return 0.5 * tone + 0.1 * breath.Process(noise).band +
               0.03 * timbre.air * air.Process(noise).high;
    });
}

// A sine whose pitch drops fast after the hit.
void RenderKick(StereoBuffer& out, const Note& note) {
    double phase = 0.0;
    MixMono(out, note, [&](double t) {
        const double value = std::sin(kTwoPi * phase);
        phase += (46.0 + 84.0 * std::exp(-t / 0.03)) / out.Rate();
        phase -= std::floor(phase);
        return 0.9 * value;
    });
}

// A soft rim or brush: band-passed noise over a short low tone.
void RenderRim(StereoBuffer& out, const Note& note, Prng& random) {
    StateVariableFilter filter(out.Rate(), 1900.0, 0.9);
    SineOscillator tone(185.0, out.Rate());
    MixMono(out, note, [&](double t) {
        const double noise = filter.Process(random.Between(-1.0, 1.0)).band;
        return 0.5 * noise + 0.3 * tone.Next() * std::exp(-t / 0.03);
    });
}

void RenderShaker(StereoBuffer& out, const Note& note, Prng& random) {
    StateVariableFilter filter(out.Rate(), 6000.0, 0.7);
    MixMono(out, note,
            [&](double) { return 0.3 * filter.Process(random.Between(-1.0, 1.0)).high; });
}

} // namespace

double VoiceTail(Voice voice) {
    return DrumHold(voice) + EnvelopeOf(voice).release;
}

double NoteSeconds(const Note& note) {
    return (IsDrum(note.voice) ? 0.0 : note.length) + VoiceTail(note.voice);
}

void RenderNote(StereoBuffer& out, const Note& note, const Timbre& timbre, Prng& random) {
    switch (note.voice) {
    case Voice::Pad:
        return RenderPad(out, note, timbre, random);
    case Voice::Bass:
        return RenderBass(out, note);
    case Voice::Arp:
        return RenderArp(out, note, timbre, random);
    case Voice::Bell:
        return RenderBell(out, note, timbre, random);
    case Voice::Pluck:
        return RenderPluck(out, note, timbre, random);
    case Voice::Kick:
        return RenderKick(out, note);
    case Voice::Rim:
        return RenderRim(out, note, random);
    case Voice::Shaker:
        return RenderShaker(out, note, random);
    case Voice::Choir:
        return RenderChoir(out, note, timbre, random);
    case Voice::Organ:
        return RenderOrgan(out, note, random);
    case Voice::Marimba:
        return RenderMarimba(out, note, timbre, random);
    case Voice::ElectricPiano:
        return RenderElectricPiano(out, note, random);
    case Voice::Flute:
        return RenderFlute(out, note, timbre, random);
    }
}

} // namespace vorlane::tools

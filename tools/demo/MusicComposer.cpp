#include "tools/demo/MusicComposer.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

namespace vorlane::tools {
namespace {

constexpr int kBassLow = 36;  // C2
constexpr int kPadLow = 57;   // A3: chord tones sit in one octave around middle C
constexpr int kPadRoot = 48;  // C3: the chord's root doubled below
constexpr int kArpLow = 60;   // C4
constexpr int kBellLow = 64;  // E4
constexpr int kPluckLow = 57; // A3
constexpr double kGap = 0.03; // seconds between detached notes
// Seeds the shape of the main theme, which the first pieces of every area state.
constexpr std::uint64_t kMainThemeSeed = 0x7E3A11F0ULL;

// The root, third or fifth of the chord on `chord` nearest to a degree; every degree has one
// at most a step away.
int NearestChordTone(int degree, int chord) {
    const auto isChordTone = [chord](int candidate) {
        const int fromRoot = ((candidate - chord) % 7 + 7) % 7;
        return fromRoot == 0 || fromRoot == 2 || fromRoot == 4;
    };
    if (isChordTone(degree)) {
        return degree;
    }
    return isChordTone(degree + 1) ? degree + 1 : degree - 1;
}

class Composer {
public:
    Composer(const AreaStyle& style, ClipKind kind, std::uint32_t variant)
        : style_(style), variant_(variant), bars_(ClipBars(kind)), beat_(BeatSeconds(style)),
          bar_(BarSeconds(style)), beatsPerBar_(BeatsPerBar(style)), accent_(SecondAccent(style)),
          end_(ClipSeconds(style, kind)),
          random_(MixSeed({style.seed, static_cast<std::uint64_t>(kind), variant})) {}

    std::vector<Note> Pad();
    std::vector<Note> Bass();
    std::vector<Note> Arpeggio();
    std::vector<Note> Motif(Voice voice, int low);
    std::vector<Note> SparseLine(Voice voice, int low);
    std::vector<Note> Percussion();
    std::vector<Note> Stinger();

private:
    std::size_t ProgressionBar(int bar) const {
        return (static_cast<std::size_t>(variant_) * static_cast<std::size_t>(bars_) +
                static_cast<std::size_t>(bar)) %
               style_.progression.size();
    }
    int ChordOfBar(int bar) const { return style_.progression[ProgressionBar(bar)]; }
    // The progression's last bar turns round until its second accent and lands on the tonic
    // there: every phrase ends on a cadence, so a track that stops there has come home.
    bool IsCadenceBar(int bar) const {
        return ProgressionBar(bar) + 1 == style_.progression.size();
    }
    int ChordAt(int bar, double beat) const {
        return IsCadenceBar(bar) && beat >= accent_ ? 0 : ChordOfBar(bar);
    }
    // Seconds from the clip's start of a straight position, with the style's swing: the second
    // eighth of every beat comes late, sixteenths in proportion.
    double Swung(double seconds) const {
        const double beats = seconds / beat_;
        const double whole = std::floor(beats);
        const double part = beats - whole;
        const double swing = style_.swing;
        const double moved =
            part < 0.5 ? part * 2.0 * swing : swing + (part - 0.5) * 2.0 * (1.0 - swing);
        return (whole + moved) * beat_;
    }
    // Semitones from a degree's note up to another degree's note.
    int Interval(int from, int to) const {
        return DegreeNote(style_, to) - DegreeNote(style_, from);
    }
    // A late offbeat keeps its end where it was.
    void Add(Voice voice, double start, double length, int pitch, double velocity, double pan) {
        const double swung = Swung(start);
        notes_.push_back(
            {voice, swung, std::max(length - (swung - start), 0.05), pitch, velocity, pan});
    }
    // Shortens a note so that it has died away when the clip ends.
    double FitLength(Voice voice, double start, double length) const {
        return std::max(std::min(length, end_ - kGap - VoiceTail(voice) - start), 0.05);
    }
    void PadChord(int degree, double start, double held, double velocity, int texture = 0);
    std::string BassRhythm() const;
    void BassCadence(int bar);

    const AreaStyle& style_;
    std::uint32_t variant_;
    int bars_;
    double beat_;
    double bar_;
    int beatsPerBar_;
    double accent_;
    double end_;
    Prng random_;
    std::vector<Note> notes_;
};

// Root below, then root, third, fifth and ninth in one octave: close, soft voicing that moves
// little from chord to chord. The open texture lifts the upper four a fifth higher.
void Composer::PadChord(int degree, double start, double held, double velocity, int texture) {
    const Voice voice = style_.instruments.pad;
    Add(voice, start, held, IntoOctave(DegreeNote(style_, degree), kPadRoot), 0.7 * velocity, 0.0);
    constexpr std::array kTones{0, 2, 4, 8};
    constexpr std::array kPlaces{-0.3, 0.1, 0.3, -0.1};
    const int low = texture == 2 ? kPadLow + 7 : kPadLow;
    for (std::size_t i = 0; i < kTones.size(); ++i) {
        Add(voice, start, held, IntoOctave(DegreeNote(style_, degree + kTones[i]), low), velocity,
            kPlaces[i]);
    }
}

// A chord a bar (the pulse texture strikes it again on the bar's second accent, where the
// cadence bar moves on); each chord's release overlaps the next one's attack. The first half of the
// progression has one texture; the second half one of three (odd variants 1, 3, 5), and its
// last chord rings out inside the clip, so that a track ends on a release.
std::vector<Note> Composer::Pad() {
    const int texture = variant_ % 2 == 1 ? static_cast<int>(variant_ / 2 % 3) : 0;
    for (int bar = 0; bar < bars_; ++bar) {
        std::vector<double> strikes{0.0};
        if (texture == 1 || IsCadenceBar(bar)) {
            strikes.push_back(accent_);
        }
        for (std::size_t i = 0; i < strikes.size(); ++i) {
            const double start = bar * bar_ + strikes[i] * beat_;
            const double until = i + 1 < strikes.size() ? strikes[i + 1] : beatsPerBar_;
            double held = (until - strikes[i]) * beat_;
            if (IsCadenceBar(bar) && i + 1 == strikes.size()) {
                held = FitLength(style_.instruments.pad, start, held);
            }
            const double velocity = i == 0 ? 1.0 : 0.85;
            PadChord(ChordAt(bar, strikes[i]), start, held, velocity, texture);
        }
    }
    return std::move(notes_);
}

// Three lines over the same chords, by the variant's pair: the area's rhythm, the same with
// octaves for fifths, and a half-time pedal.
std::string Composer::BassRhythm() const {
    std::string rhythm(style_.bassRhythm);
    switch (variant_ / 2 % 3) {
    case 1:
        std::replace(rhythm.begin(), rhythm.end(), 'F', 'O');
        break;
    case 2:
        rhythm = beatsPerBar_ == 4 ? "R---F---" : "R-----";
        break;
    default:
        break;
    }
    return rhythm;
}

// The turnaround's root for a beat and its fifth up to the second accent, then the tonic held
// until half a beat before the clip ends: its release has died away when a track ends there.
void Composer::BassCadence(int bar) {
    const int chord = ChordOfBar(bar);
    const double start = bar * bar_;
    Add(Voice::Bass, start, beat_ - kGap, IntoOctave(DegreeNote(style_, chord), kBassLow), 0.9,
        0.0);
    Add(Voice::Bass, start + beat_, (accent_ - 1.0) * beat_ - kGap,
        IntoOctave(DegreeNote(style_, chord), kBassLow) + Interval(chord, chord + 4), 0.75, 0.0);
    const double land = start + accent_ * beat_;
    Add(Voice::Bass, land, FitLength(Voice::Bass, land, (beatsPerBar_ - accent_ - 0.5) * beat_),
        IntoOctave(DegreeNote(style_, 0), kBassLow), 0.9, 0.0);
}

std::vector<Note> Composer::Bass() {
    const std::string rhythm = BassRhythm();
    const double eighth = beat_ / 2.0;
    const bool walks = variant_ % 2 == 1;
    const std::size_t lastOnset = rhythm.find_last_not_of("-.");
    for (int bar = 0; bar < bars_; ++bar) {
        if (IsCadenceBar(bar)) {
            BassCadence(bar);
            continue;
        }
        const int chord = ChordOfBar(bar);
        const int root = IntoOctave(DegreeNote(style_, chord), kBassLow);
        const int next = ChordOfBar(bar + 1); // past the clip: where the progression goes on
        for (std::size_t i = 0; i < rhythm.size(); ++i) {
            if (rhythm[i] == '-' || rhythm[i] == '.') {
                continue;
            }
            std::size_t steps = 1;
            while (i + steps < rhythm.size() && rhythm[i + steps] == '-') {
                ++steps;
            }
            int pitch = rhythm[i] == 'F'   ? root + Interval(chord, chord + 4)
                        : rhythm[i] == 'O' ? root + 12
                                           : root;
            // A walking variant leads into the next chord from the scale step below it.
            if (walks && i == lastOnset && i > 0) {
                pitch = IntoOctave(DegreeNote(style_, next), kBassLow) - Interval(next - 1, next);
            }
            const double start = bar * bar_ + static_cast<double>(i) * eighth;
            const double length = static_cast<double>(steps) * eighth - kGap;
            const double velocity = (i % 2 == 0 ? 0.9 : 0.75) * random_.Between(0.93, 1.0);
            Add(Voice::Bass, start, FitLength(Voice::Bass, start, length), pitch, velocity, 0.0);
        }
    }
    return std::move(notes_);
}

std::vector<Note> Composer::Arpeggio() {
    constexpr std::array kUp{0, 1, 2, 3};
    constexpr std::array kUpDown{0, 1, 2, 3, 4, 3, 2, 1};
    constexpr std::array kBroken{0, 2, 1, 3, 2, 4, 3, 1};
    using Pattern = std::span<const int>;
    const Pattern pattern = style_.arpShape == ArpShape::Up       ? Pattern(kUp)
                            : style_.arpShape == ArpShape::UpDown ? Pattern(kUpDown)
                                                                  : Pattern(kBroken);
    constexpr std::array kChordDegrees{0, 2, 4, 7, 9}; // triad over two octaves
    const int stepsPerBar = beatsPerBar_ * style_.arpStepsPerBeat;
    const double step = beat_ / style_.arpStepsPerBeat;
    const bool falls = variant_ % 2 == 1;
    const int lastStep = bars_ * stepsPerBar - style_.arpStepsPerBeat; // rest the final beat
    for (int index = 0; index < lastStep; ++index) {
        const int chord = ChordAt(index / stepsPerBar, static_cast<double>(index % stepsPerBar) /
                                                           style_.arpStepsPerBeat);
        const int low = IntoOctave(DegreeNote(style_, chord), kArpLow);
        const auto position = static_cast<std::size_t>(index) % pattern.size();
        const int tone = falls ? 4 - pattern[position] : pattern[position];
        const int pitch =
            low + Interval(chord, chord + kChordDegrees[static_cast<std::size_t>(tone)]);
        const bool onBeat = index % style_.arpStepsPerBeat == 0;
        const double velocity = (onBeat ? 0.95 : 0.7) * random_.Between(0.9, 1.0);
        Add(style_.instruments.arpeggio, index * step, 0.55 * step, pitch, velocity,
            index % 2 == 0 ? -0.3 : 0.3);
    }
    return std::move(notes_);
}

// A two-bar motif that moves by steps and small leaps through the scale, lands on chord tones
// on the strong beats and never strikes one note twice in a row. Every variant states it
// over its own chords, so it returns through the progression; each second statement answers
// with its moves turned upside down.
std::vector<Note> Composer::Motif(Voice voice, int low) {
    using Rhythms = std::array<std::array<int, 4>, 6>; // eighths of the bar; -1 none
    constexpr Rhythms kCommon{
        {{0, 3, 6, -1}, {0, 2, 4, -1}, {0, 4, 6, -1}, {0, 3, 4, 6}, {0, 2, 6, -1}, {0, 4, -1, -1}}};
    constexpr Rhythms kWaltz{
        {{0, 2, 4, -1}, {0, 3, 4, -1}, {0, 2, 3, -1}, {0, 1, 2, 4}, {0, 4, -1, -1}, {0, 2, 5, -1}}};
    constexpr Rhythms kLilt{
        {{0, 2, 3, -1}, {0, 3, 5, -1}, {0, 1, 2, 3}, {0, 2, 3, 5}, {0, 3, -1, -1}, {0, 5, -1, -1}}};
    const Rhythms& meterRhythms = style_.meter == Meter::FourFour    ? kCommon
                                  : style_.meter == Meter::ThreeFour ? kWaltz
                                                                     : kLilt;
    // Eighths from one accent to the next: the half bar, a waltz's beat, a dotted beat.
    const int accentEighths = style_.meter == Meter::FourFour    ? 4
                              : style_.meter == Meter::ThreeFour ? 2
                                                                 : 3;
    const int lastEighth = 2 * beatsPerBar_ - 4;
    constexpr std::array kMoves{-3, -2, -1, -1, 1, 1, 2, 3};
    constexpr int kHighest = 8; // degrees 0 to 8: a ninth above the tonic
    constexpr int kMotifBars = 2;
    Prng shape(style_.mainTheme
                   ? MixSeed({kMainThemeSeed, 0x3071FULL})
                   : MixSeed({style_.seed, static_cast<std::uint64_t>(voice), 0x3071FULL}));
    std::array<std::size_t, kMotifBars> rhythms{};
    std::array<std::array<int, 4>, kMotifBars> moves{};
    for (std::size_t bar = 0; bar < rhythms.size(); ++bar) {
        rhythms[bar] = shape.Index(std::tuple_size_v<Rhythms>);
        for (int& move : moves[bar]) {
            move = kMoves[shape.Index(kMoves.size())];
        }
    }
    const int shift = IntoOctave(style_.tonic, low) - style_.tonic;
    const double eighth = beat_ / 2.0;
    int degree = ChordOfBar(0) % 7 + 2 * static_cast<int>(shape.Index(2));
    for (int bar = 0; bar < bars_; ++bar) {
        const auto motifBar = static_cast<std::size_t>(bar % kMotifBars);
        const auto& rhythm = meterRhythms[rhythms[motifBar]];
        const int direction = (bar / kMotifBars) % 2 == 1 && bar % kMotifBars == 1 ? -1 : 1;
        for (std::size_t step = 0; step < rhythm.size(); ++step) {
            const int eighthIndex = rhythm[step];
            // The last bar stops two beats before its end, leaving room to ring out.
            if (eighthIndex < 0 || (bar + 1 == bars_ && eighthIndex > lastEighth)) {
                continue;
            }
            const int move = direction * moves[motifBar][step];
            int next =
                degree + move >= 0 && degree + move <= kHighest ? degree + move : degree - move;
            const bool strong = eighthIndex % accentEighths == 0;
            if (strong) {
                const int chord = ChordAt(bar, eighthIndex / 2.0);
                next = NearestChordTone(next, chord);
                if (next == degree) {
                    next = NearestChordTone(next + (move > 0 ? 2 : -2), chord);
                }
            }
            degree = next;
            const double start = bar * bar_ + eighthIndex * eighth;
            const double velocity = (strong ? 0.9 : 0.7) * random_.Between(0.9, 1.0);
            Add(voice, start, 0.0, DegreeNote(style_, degree) + shift, velocity,
                random_.Between(-0.45, 0.45));
        }
    }
    // Each note holds until the next one; the last rings until the clip lets it go.
    for (std::size_t i = 0; i < notes_.size(); ++i) {
        const double until = i + 1 < notes_.size() ? notes_[i + 1].start : end_;
        notes_[i].length = FitLength(voice, notes_[i].start, until - notes_[i].start - kGap);
    }
    return std::move(notes_);
}

// A breakdown's line: a long note a bar on the chord's third or fifth, whichever lies nearer
// the last, soft; the cadence bar lands on the tonic at its second accent.
std::vector<Note> Composer::SparseLine(Voice voice, int low) {
    const int shift = IntoOctave(style_.tonic, low) - style_.tonic;
    int degree = ChordOfBar(0) % 7 + 2;
    for (int bar = 0; bar < bars_; ++bar) {
        const int chord = ChordOfBar(bar) % 7;
        const int third = chord + 2;
        const int fifth = chord + 4;
        degree = std::abs(third - degree) <= std::abs(fifth - degree) ? third : fifth;
        const double start = bar * bar_;
        const double velocity = 0.75 * random_.Between(0.9, 1.0);
        const double pan = random_.Between(-0.3, 0.3);
        if (IsCadenceBar(bar)) {
            Add(voice, start, accent_ * beat_ - kGap, DegreeNote(style_, degree) + shift, velocity,
                pan);
            const double land = start + accent_ * beat_;
            Add(voice, land, FitLength(voice, land, end_ - land), DegreeNote(style_, 2) + shift,
                velocity, pan);
            continue;
        }
        Add(voice, start, FitLength(voice, start, bar_ - kGap), DegreeNote(style_, degree) + shift,
            velocity, pan);
    }
    return std::move(notes_);
}

// Four two-bar grooves on the area's lanes: plain; with soft shakes filling its last beat;
// with ghost rims on the empty sixteenths before the backbeats; and the phrase's stop, whose
// last bar ends on an accent on its second accent. Every hit dies away inside the clip.
std::vector<Note> Composer::Percussion() {
    struct Lane {
        std::string_view steps;
        Voice voice;
        double pan;
    };
    const std::array lanes{Lane{style_.kick, Voice::Kick, 0.0}, Lane{style_.rim, Voice::Rim, -0.2},
                           Lane{style_.shaker, Voice::Shaker, 0.35}};
    const double sixteenth = beat_ / 4.0;
    const std::uint32_t groove = variant_ % 4;
    const std::size_t fill = 4 * static_cast<std::size_t>(beatsPerBar_ - 1);
    const auto stop = static_cast<std::size_t>(4.0 * accent_);
    for (int bar = 0; bar < bars_; ++bar) {
        const bool last = bar + 1 == bars_;
        for (const Lane& lane : lanes) {
            for (std::size_t i = 0; i < lane.steps.size(); ++i) {
                char hit = lane.steps[i];
                if (groove == 1 && last && lane.voice == Voice::Shaker && i >= fill && hit == '.') {
                    hit = 'o';
                }
                const bool beforeBackbeat = i + 1 < lane.steps.size() && lane.steps[i + 1] == 'x';
                if (groove == 2 && lane.voice == Voice::Rim && beforeBackbeat && hit == '.') {
                    hit = 'o';
                }
                if (groove == 3 && last && i >= stop) {
                    hit = i == stop && lane.voice != Voice::Shaker ? 'x' : '.';
                }
                const double start = bar * bar_ + static_cast<double>(i) * sixteenth;
                const Note probe{lane.voice, Swung(start), 0.0, 0, 0.0, 0.0};
                if (hit == '.' || probe.start + NoteSeconds(probe) > end_ - kGap) {
                    continue;
                }
                const double velocity = (hit == 'x' ? 0.9 : 0.5) * random_.Between(0.88, 1.0);
                Add(lane.voice, start, 0.0, 0, velocity, lane.pan);
            }
        }
    }
    return std::move(notes_);
}

// A quick rise of the area's bells that lands on a chord: on the tonic, or on the fifth
// degree.
std::vector<Note> Composer::Stinger() {
    const int chord = variant_ % 2 == 0 ? 0 : 4;
    const int shift = IntoOctave(style_.tonic, kBellLow) - style_.tonic;
    constexpr std::array kRise{0, 2, 4, 7};
    const Voice bell = style_.instruments.bells;
    const double sixteenth = beat_ / 4.0;
    for (std::size_t i = 0; i < kRise.size(); ++i) {
        const double position = static_cast<double>(i);
        Add(bell, position * sixteenth, 0.2, DegreeNote(style_, chord + kRise[i]) + shift,
            0.5 + 0.1 * position, -0.45 + 0.3 * position);
    }
    const double land = beat_;
    PadChord(chord, land, FitLength(style_.instruments.pad, land, end_), 0.9);
    Add(Voice::Bass, land, FitLength(Voice::Bass, land, 2.0 * beat_),
        IntoOctave(DegreeNote(style_, chord), kBassLow), 0.9, 0.0);
    const double ring = FitLength(bell, land, 1.5);
    Add(bell, land, ring, DegreeNote(style_, chord + 7) + shift, 0.85, -0.2);
    Add(bell, land, ring, DegreeNote(style_, chord + 11) + shift, 0.6, 0.25);
    return std::move(notes_);
}

} // namespace

std::string_view ClipKindName(ClipKind kind) {
    switch (kind) {
    case ClipKind::Pad:
        return "pad";
    case ClipKind::Bass:
        return "bass";
    case ClipKind::Arpeggio:
        return "arpeggio";
    case ClipKind::Bells:
        return "bells";
    case ClipKind::Plucks:
        return "plucks";
    case ClipKind::Percussion:
        return "percussion";
    case ClipKind::Stinger:
        break;
    }
    return "stinger";
}

int ClipBars(ClipKind kind) {
    switch (kind) {
    case ClipKind::Stinger:
        return 1;
    case ClipKind::Percussion:
        return 2;
    default:
        return 4;
    }
}

double ClipSeconds(const AreaStyle& style, ClipKind kind) {
    return ClipBars(kind) * BarSeconds(style);
}

bool IsLoopClip(ClipKind kind) {
    return kind == ClipKind::Pad;
}

std::vector<Note> ComposeClip(const AreaStyle& style, ClipKind kind, std::uint32_t variant) {
    Composer composer(style, kind, variant);
    switch (kind) {
    case ClipKind::Pad:
        return composer.Pad();
    case ClipKind::Bass:
        return composer.Bass();
    case ClipKind::Arpeggio:
        return composer.Arpeggio();
    case ClipKind::Bells:
        return variant < kFirstSparseVariant
                   ? composer.Motif(style.instruments.bells, kBellLow)
                   : composer.SparseLine(style.instruments.bells, kBellLow);
    case ClipKind::Plucks:
        return variant < kFirstSparseVariant
                   ? composer.Motif(style.instruments.plucks, kPluckLow)
                   : composer.SparseLine(style.instruments.plucks, kPluckLow);
    case ClipKind::Percussion:
        return composer.Percussion();
    case ClipKind::Stinger:
        break;
    }
    return composer.Stinger();
}

} // namespace vorlane::tools

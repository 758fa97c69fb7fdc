#include "tools/demo/MusicComposer.h"

#include <algorithm>
#include <span>

namespace vorlane::tools {
namespace {

constexpr int kBassLow = 36;  // C2
constexpr int kPadLow = 57;   // A3: chord tones sit in one octave around middle C
constexpr int kPadRoot = 48;  // C3: the chord's root doubled below
constexpr int kArpLow = 60;   // C4
constexpr int kBellLow = 64;  // E4
constexpr int kPluckLow = 57; // A3
constexpr double kGap = 0.03; // seconds between detached notes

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
          bar_(BarSeconds(style)), end_(ClipSeconds(style, kind)),
          random_(MixSeed({style.seed, static_cast<std::uint64_t>(kind), variant})) {}

    std::vector<Note> Pad();
    std::vector<Note> Bass();
    std::vector<Note> Arpeggio();
    std::vector<Note> Motif(Voice voice, int low);
    std::vector<Note> Percussion();
    std::vector<Note> Stinger();

private:
    int ChordOfBar(int bar) const {
        const auto index = (static_cast<std::size_t>(variant_) * static_cast<std::size_t>(bars_) +
                            static_cast<std::size_t>(bar)) %
                           style_.progression.size();
        return style_.progression[index];
    }
    // Semitones from a degree's note up to another degree's note.
    int Interval(int from, int to) const {
        return DegreeNote(style_, to) - DegreeNote(style_, from);
    }
    void Add(Voice voice, double start, double length, int pitch, double velocity, double pan) {
        notes_.push_back({voice, start, length, pitch, velocity, pan});
    }
    // Shortens a note so that it has died away when the clip ends.
    double FitLength(Voice voice, double start, double length) const {
        return std::max(std::min(length, end_ - kGap - VoiceTail(voice) - start), 0.05);
    }
    void PadChord(int degree, double start, double held, double velocity);

    const AreaStyle& style_;
    std::uint32_t variant_;
    int bars_;
    double beat_;
    double bar_;
    double end_;
    Prng random_;
    std::vector<Note> notes_;
};

// Root below, then root, third, fifth and ninth in one octave: close, soft voicing that moves
// little from chord to chord.
void Composer::PadChord(int degree, double start, double held, double velocity) {
    Add(Voice::Pad, start, held, IntoOctave(DegreeNote(style_, degree), kPadRoot), 0.7 * velocity,
        0.0);
    constexpr std::array kTones{0, 2, 4, 8};
    constexpr std::array kPlaces{-0.3, 0.1, 0.3, -0.1};
    for (std::size_t i = 0; i < kTones.size(); ++i) {
        Add(Voice::Pad, start, held, IntoOctave(DegreeNote(style_, degree + kTones[i]), kPadLow),
            velocity, kPlaces[i]);
    }
}

// One chord a bar; each chord's release overlaps the next one's attack, the last one's that
// of the first chord of the clip that follows.
std::vector<Note> Composer::Pad() {
    for (int bar = 0; bar < bars_; ++bar) {
        PadChord(ChordOfBar(bar), bar * bar_, bar_, 1.0);
    }
    return std::move(notes_);
}

std::vector<Note> Composer::Bass() {
    const std::string_view rhythm = style_.bassRhythm;
    const double eighth = beat_ / 2.0;
    const bool walks = variant_ % 2 == 1;
    const std::size_t lastOnset = rhythm.find_last_not_of("-.");
    for (int bar = 0; bar < bars_; ++bar) {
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
    const int stepsPerBar = 4 * style_.arpStepsPerBeat;
    const double step = beat_ / style_.arpStepsPerBeat;
    const bool falls = variant_ % 2 == 1;
    const int lastStep = bars_ * stepsPerBar - style_.arpStepsPerBeat; // rest the final beat
    for (int index = 0; index < lastStep; ++index) {
        const int chord = ChordOfBar(index / stepsPerBar);
        const int low = IntoOctave(DegreeNote(style_, chord), kArpLow);
        const auto position = static_cast<std::size_t>(index) % pattern.size();
        const int tone = falls ? 4 - pattern[position] : pattern[position];
        const int pitch =
            low + Interval(chord, chord + kChordDegrees[static_cast<std::size_t>(tone)]);
        const bool onBeat = index % style_.arpStepsPerBeat == 0;
        const double velocity = (onBeat ? 0.95 : 0.7) * random_.Between(0.9, 1.0);
        Add(Voice::Arp, index * step, 0.55 * step, pitch, velocity, index % 2 == 0 ? -0.3 : 0.3);
    }
    return std::move(notes_);
}

// A two-bar motif that moves by steps and small leaps through the scale, lands on chord tones
// on the strong beats and never strikes one note twice in a row. Every variant states it
// over its own chords, so it returns through the progression; each second statement answers
// with its moves turned upside down.
std::vector<Note> Composer::Motif(Voice voice, int low) {
    constexpr std::array<std::array<int, 4>, 6> kRhythms{
        {{0, 3, 6, -1}, {0, 2, 4, -1}, {0, 4, 6, -1}, {0, 3, 4, 6}, {0, 2, 6, -1}, {0, 4, -1, -1}}};
    constexpr std::array kMoves{-3, -2, -1, -1, 1, 1, 2, 3};
    constexpr int kHighest = 8; // degrees 0 to 8: a ninth above the tonic
    constexpr int kMotifBars = 2;
    Prng shape(MixSeed({style_.seed, static_cast<std::uint64_t>(voice), 0x3071FULL}));
    std::array<std::size_t, kMotifBars> rhythms{};
    std::array<std::array<int, 4>, kMotifBars> moves{};
    for (std::size_t bar = 0; bar < rhythms.size(); ++bar) {
        rhythms[bar] = shape.Index(kRhythms.size());
        for (int& move : moves[bar]) {
            move = kMoves[shape.Index(kMoves.size())];
        }
    }
    const int shift = IntoOctave(style_.tonic, low) - style_.tonic;
    const double eighth = beat_ / 2.0;
    int degree = ChordOfBar(0) % 7 + 2 * static_cast<int>(shape.Index(2));
    for (int bar = 0; bar < bars_; ++bar) {
        const auto motifBar = static_cast<std::size_t>(bar % kMotifBars);
        const auto& rhythm = kRhythms[rhythms[motifBar]];
        const int direction = (bar / kMotifBars) % 2 == 1 && bar % kMotifBars == 1 ? -1 : 1;
        for (std::size_t step = 0; step < rhythm.size(); ++step) {
            const int eighthIndex = rhythm[step];
            // The last bar stops by its third beat, leaving room to ring out.
            if (eighthIndex < 0 || (bar + 1 == bars_ && eighthIndex > 4)) {
                continue;
            }
            const int move = direction * moves[motifBar][step];
            int next =
                degree + move >= 0 && degree + move <= kHighest ? degree + move : degree - move;
            const bool strong = eighthIndex % 4 == 0;
            if (strong) {
                const int chord = ChordOfBar(bar);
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

std::vector<Note> Composer::Percussion() {
    struct Lane {
        std::string_view steps;
        Voice voice;
        double pan;
    };
    const std::array lanes{Lane{style_.kick, Voice::Kick, 0.0}, Lane{style_.rim, Voice::Rim, -0.2},
                           Lane{style_.shaker, Voice::Shaker, 0.35}};
    const double sixteenth = beat_ / 4.0;
    for (int bar = 0; bar < bars_; ++bar) {
        const bool fill = variant_ % 2 == 1 && bar + 1 == bars_;
        for (const Lane& lane : lanes) {
            for (std::size_t i = 0; i < lane.steps.size(); ++i) {
                char hit = lane.steps[i];
                // A fill: soft shakes on the empty sixteenths of the last beat.
                if (fill && lane.voice == Voice::Shaker && i >= 12 && hit == '.') {
                    hit = 'o';
                }
                if (hit == '.') {
                    continue;
                }
                const double velocity = (hit == 'x' ? 0.9 : 0.5) * random_.Between(0.88, 1.0);
                Add(lane.voice, bar * bar_ + static_cast<double>(i) * sixteenth, 0.0, 0, velocity,
                    lane.pan);
            }
        }
    }
    return std::move(notes_);
}

// A quick rise of bells that lands on a chord: on the tonic, or on the fifth degree.
std::vector<Note> Composer::Stinger() {
    const int chord = variant_ % 2 == 0 ? 0 : 4;
    const int shift = IntoOctave(style_.tonic, kBellLow) - style_.tonic;
    constexpr std::array kRise{0, 2, 4, 7};
    const double sixteenth = beat_ / 4.0;
    for (std::size_t i = 0; i < kRise.size(); ++i) {
        const double position = static_cast<double>(i);
        Add(Voice::Bell, position * sixteenth, 0.2, DegreeNote(style_, chord + kRise[i]) + shift,
            0.5 + 0.1 * position, -0.45 + 0.3 * position);
    }
    const double land = beat_;
    PadChord(chord, land, FitLength(Voice::Pad, land, end_), 0.9);
    Add(Voice::Bass, land, FitLength(Voice::Bass, land, 2.0 * beat_),
        IntoOctave(DegreeNote(style_, chord), kBassLow), 0.9, 0.0);
    const double ring = FitLength(Voice::Bell, land, 1.5);
    Add(Voice::Bell, land, ring, DegreeNote(style_, chord + 7) + shift, 0.85, -0.2);
    Add(Voice::Bell, land, ring, DegreeNote(style_, chord + 11) + shift, 0.6, 0.25);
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
    return kind == ClipKind::Pad || kind == ClipKind::Percussion;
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
        return composer.Motif(Voice::Bell, kBellLow);
    case ClipKind::Plucks:
        return composer.Motif(Voice::Pluck, kPluckLow);
    case ClipKind::Percussion:
        return composer.Percussion();
    case ClipKind::Stinger:
        break;
    }
    return composer.Stinger();
}

} // namespace vorlane::tools

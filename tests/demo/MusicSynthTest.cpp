#include "tools/demo/MusicSynth.h"
#include "tools/demo/SynthDsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vorlane::tools {
namespace {

double Db(double fullScaleFraction) {
    return 20.0 * std::log10(fullScaleFraction);
}

int Peak(std::span<const std::int16_t> samples) {
    int peak = 0;
    for (const std::int16_t sample : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

TEST(MusicSynthTest, SameArgumentsGiveTheSameSamples) {
    const AreaStyle& style = AreaStyles()[1];
    const ClipFormat format{22050, 2};
    for (const ClipKind kind : {ClipKind::Pad, ClipKind::Plucks, ClipKind::Percussion}) {
        const auto first = RenderClip(style, kind, format, 3);
        EXPECT_EQ(first, RenderClip(style, kind, format, 3)) << ClipKindName(kind);
        EXPECT_NE(first, RenderClip(style, kind, format, 4)) << ClipKindName(kind);
    }
}

// Every kind of every area: bar-aligned length, headroom, audible, silent at both ends but
// for the pads, which are cut from a loop.
TEST(MusicSynthTest, EveryClipFitsItsBarsKeepsHeadroomAndStartsAndEndsAtSilence) {
    const std::array<ClipFormat, 3> formats{{{22050, 1}, {44100, 2}, {48000, 2}}};
    std::size_t round = 0;
    for (const AreaStyle& style : AreaStyles()) {
        for (const ClipKind kind : kClipKinds) {
            const ClipFormat format = formats[round++ % formats.size()];
            SCOPED_TRACE(std::string(style.prefix) + " " + std::string(ClipKindName(kind)) + " " +
                         std::to_string(format.sampleRate));
            const double seconds = ClipSeconds(style, kind);
            EXPECT_GE(seconds, 1.5);
            EXPECT_LE(seconds, 16.0);
            EXPECT_DOUBLE_EQ(seconds, ClipBars(kind) * BeatsPerBar(style) * 60.0 / style.bpm);

            const auto pcm = RenderClip(style, kind, format);
            const std::size_t frames = ClipFrames(style, kind, format.sampleRate);
            EXPECT_EQ(frames, static_cast<std::size_t>(std::lround(seconds * format.sampleRate)));
            ASSERT_EQ(pcm.size(), frames * format.channels);

            double energy = 0.0;
            for (const std::int16_t sample : pcm) {
                energy += static_cast<double>(sample) * sample;
            }
            const int peak = Peak(pcm);
            EXPECT_LE(Db(peak / 32768.0), -5.9);
            EXPECT_GE(Db(peak / 32768.0), -16.0);
            EXPECT_GT(Db(std::sqrt(energy / static_cast<double>(pcm.size())) / 32768.0), -40.0);
            // Every voice has its own high-pass: no channel carries DC.
            for (std::uint16_t c = 0; c < format.channels; ++c) {
                double sum = 0.0;
                for (std::size_t i = c; i < pcm.size(); i += format.channels) {
                    sum += pcm[i];
                }
                EXPECT_LE(std::abs(sum / static_cast<double>(frames)), 10.0) << "channel " << c;
            }
            if (kind == ClipKind::Pad) {
                continue;
            }

            for (std::uint16_t c = 0; c < format.channels; ++c) {
                EXPECT_EQ(pcm[c], 0);
                EXPECT_EQ(pcm[pcm.size() - format.channels + c], 0);
            }
            // No click at either end: the first and the last millisecond stay far below the peak.
            const std::size_t edge = format.sampleRate / 1000 * format.channels;
            EXPECT_LT(Peak(std::span(pcm).first(edge)), peak / 10);
            EXPECT_LT(Peak(std::span(pcm).last(edge)), peak / 10);
        }
    }
}

// The notes stay in the area's key, and a one-shot's notes die away before the clip ends.
TEST(MusicSynthTest, NotesStayInKeyAndOneShotsEndInsideTheClip) {
    for (const AreaStyle& style : AreaStyles()) {
        for (const ClipKind kind : kClipKinds) {
            for (std::uint32_t variant = 0; variant < 4; ++variant) {
                SCOPED_TRACE(std::string(style.prefix) + " " + std::string(ClipKindName(kind)) +
                             " " + std::to_string(variant));
                const auto notes = ComposeClip(style, kind, variant);
                ASSERT_FALSE(notes.empty());
                for (const Note& note : notes) {
                    EXPECT_GE(note.start, 0.0);
                    if (!IsLoopClip(kind)) {
                        EXPECT_LE(note.start + NoteSeconds(note), ClipSeconds(style, kind));
                    }
                    if (kind == ClipKind::Percussion) {
                        continue;
                    }
                    const int fromTonic = ((note.pitch - style.tonic) % 12 + 12) % 12;
                    EXPECT_NE(std::find(style.scale.begin(), style.scale.end(), fromTonic),
                              style.scale.end())
                        << "pitch " << note.pitch << " at " << note.start;
                }
            }
        }
    }
}

double RmsDb(std::span<const std::int16_t> samples) {
    double energy = 0.0;
    for (const std::int16_t sample : samples) {
        energy += static_cast<double>(sample) * sample;
    }
    return Db(std::sqrt(energy / static_cast<double>(samples.size())) / 32768.0);
}

// The pads of a progression: the first half goes on into each of the three textures of the
// second half without a dip (the level across the join at most 2 dB below the softer side;
// a fade out and in there pulls it down by several dB), and the progression starts at silence
// and ends on a release, its last 50 ms more than 40 dB below its peak.
TEST(MusicSynthTest, PadHalvesJoinWithoutADipAndTheProgressionEndsOnARelease) {
    constexpr std::uint32_t rate = 22050;
    unsigned index = 0;
    for (const AreaStyle& area : AreaStyles()) {
        const AreaStyle style = PieceStyle(area, index++); // the three progressions in turn
        const auto halves = RenderPadHalves(style, {rate, 1});
        EXPECT_EQ(halves[0], RenderClip(style, ClipKind::Pad, {rate, 1}, 0));
        for (std::uint32_t texture = 0; texture < 3; ++texture) {
            SCOPED_TRACE(std::string(style.prefix) + " piece " + std::to_string(index) +
                         " texture " + std::to_string(texture));
            const auto& second = halves[texture + 1];
            EXPECT_EQ(second, RenderClip(style, ClipKind::Pad, {rate, 1}, 2 * texture + 1));
            std::vector<std::int16_t> cycle(halves[0]);
            cycle.insert(cycle.end(), second.begin(), second.end());
            const std::size_t window = rate;
            const auto at = [&](std::size_t centre) {
                return RmsDb(std::span(cycle).subspan(centre - window / 2, window));
            };
            const std::size_t join = halves[0].size();
            EXPECT_GT(at(join), std::min(at(join - rate), at(join + rate)) - 2.0);
            EXPECT_EQ(cycle.front(), 0);
            EXPECT_EQ(cycle.back(), 0);
            EXPECT_LT(Peak(std::span(cycle).last(rate / 20)), Peak(cycle) / 100);
        }
    }
}

// The waltz and the six-eight areas: their rhythms are a bar of three beats long; the notes
// of every clip keep to the bar's grid, the bass's cadence landing on the bar's second accent.
TEST(MusicSynthTest, AreasInThreeKeepTheirRhythmsToTheirBars) {
    std::set<Meter> meters;
    for (const AreaStyle& style : AreaStyles()) {
        SCOPED_TRACE(std::string(style.prefix));
        meters.insert(style.meter);
        const auto sixteenths = 4 * static_cast<std::size_t>(BeatsPerBar(style));
        EXPECT_EQ(style.kick.size(), sixteenths);
        EXPECT_EQ(style.rim.size(), sixteenths);
        EXPECT_EQ(style.shaker.size(), sixteenths);
        EXPECT_EQ(style.bassRhythm.size(), sixteenths / 2);

        // Bass variant 1 plays the second half of the progression, whose last bar turns round.
        const auto bass = ComposeClip(style, ClipKind::Bass, 1);
        ASSERT_FALSE(bass.empty());
        const double lastBar = 3 * BarSeconds(style);
        EXPECT_NEAR(bass.back().start - lastBar, SecondAccent(style) * BeatSeconds(style), 1e-9);
        EXPECT_EQ((bass.back().pitch - style.tonic) % 12, 0);
    }
    EXPECT_EQ(meters, (std::set{Meter::FourFour, Meter::ThreeFour, Meter::SixEight}));
}

// Every piece of an area has a key or mode and a tempo of its own.
TEST(MusicSynthTest, PiecesOfAnAreaDifferInKeyOrModeAndInTempo) {
    for (const AreaStyle& area : AreaStyles()) {
        std::set<std::pair<int, std::array<int, 7>>> keys;
        std::set<double> tempos;
        constexpr unsigned kPieces = 18;
        for (unsigned index = 0; index < kPieces; ++index) {
            const AreaStyle piece = PieceStyle(area, index);
            keys.insert({piece.tonic % 12, piece.scale});
            tempos.insert(piece.bpm);
        }
        EXPECT_EQ(keys.size(), kPieces) << area.prefix;
        EXPECT_EQ(tempos.size(), kPieces) << area.prefix;
    }
}

// The voices step through their envelopes and sines; the steps keep to the formulas over a
// long note, through every stage, and when the note is let go before its attack is over.
TEST(MusicSynthTest, EnvelopeAndSineStepsKeepToTheirFormulas) {
    constexpr double rate = 48000.0;
    const std::array<std::pair<Envelope, double>, 3> cases{{
        {{0.35, 1.5, 0.8, 0.35}, 12.0},  // a pad held long
        {{0.004, 0.13, 0.0, 0.2}, 0.25}, // a drum hit
        {{0.3, 0.2, 0.5, 0.1}, 0.05},    // let go during the attack
    }};
    for (const auto& [envelope, held] : cases) {
        EnvelopeCursor cursor(envelope, held, rate);
        const auto frames = static_cast<std::size_t>((envelope.Duration(held) + 0.1) * rate);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            const double seconds = static_cast<double>(frame) / rate;
            ASSERT_NEAR(cursor.Next(), envelope.At(seconds, held), 1e-9)
                << "held " << held << " s, at " << seconds << " s";
        }
    }
    SineOscillator sine(1234.5, rate, 0.25);
    for (std::size_t frame = 0; frame < 20 * 48000; ++frame) {
        const double turns = 0.25 + 1234.5 * static_cast<double>(frame) / rate;
        ASSERT_NEAR(sine.Next(), std::sin(2.0 * std::numbers::pi * turns), 1e-9) << frame;
    }
}

TEST(MusicSynthTest, RejectsFormatsItCannotRender) {
    const AreaStyle& style = AreaStyles()[0];
    for (const ClipFormat format : {ClipFormat{0, 2}, ClipFormat{7999, 1}, ClipFormat{192001, 2},
                                    ClipFormat{44100, 0}, ClipFormat{44100, 3}}) {
        EXPECT_THROW(RenderClip(style, ClipKind::Bass, format), std::invalid_argument)
            << format.sampleRate << " Hz, " << format.channels << " channels";
    }
}

TEST(MusicSynthTest, FindsTheStyleByTheIdentifiersAreaPrefix) {
    const std::array<std::pair<std::string_view, std::string_view>, 8> cases{{
        {"SP_2A_Full", "SP"},
        {"SA_TheChoice_LP", "SA"},
        {"MU_Menu_LP", "MU"},
        {"HN_1C_instr", "HN"},
        {"TO_1", "TO"},
        {"Tone_Calibration", ""},
        {"Serenians_A", ""},
        {"SP", ""},
    }};
    for (const auto& [trackId, prefix] : cases) {
        const AreaStyle* style = FindStyle(trackId);
        EXPECT_EQ(style == nullptr ? std::string_view() : style->prefix, prefix) << trackId;
    }
}

} // namespace
} // namespace vorlane::tools

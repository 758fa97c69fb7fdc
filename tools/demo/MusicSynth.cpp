#include "tools/demo/MusicSynth.h"

#include "tools/demo/SynthDsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vorlane::tools {
namespace {

// How a clip is finished after its notes are mixed. Times in beats.
struct Finish {
    double echoDelay; // 0: no echo
    double echoFeedback;
    double echoMix;
    double fadeIn;
    double fadeOut;
    double peakDb;
    // Melodies are brought to a loudness instead (dBFS RMS over the clip), their peak kept
    // below peakDb: a flute and a plucked string of one area sound alike in level, however
    // different their peaks. 0: by the peak alone.
    double rmsDb = 0.0;
};

Finish FinishOf(ClipKind kind) {
    switch (kind) {
    case ClipKind::Pad: // faded only where the progression starts and ends
        return {0.0, 0.0, 0.0, 0.01, 0.01, -10.0};
    case ClipKind::Bass:
        return {0.0, 0.0, 0.0, 0.005, 0.1, -11.0};
    case ClipKind::Arpeggio:
        return {0.75, 0.35, 0.3, 0.005, 0.5, -8.0, -26.0};
    case ClipKind::Bells:
    case ClipKind::Plucks:
        return {0.75, 0.3, 0.25, 0.005, 0.5, -8.0, -23.0};
    case ClipKind::Percussion: // every hit ends inside the clip: only guard the edges
        return {0.0, 0.0, 0.0, 0.003, 0.003, -12.0};
    case ClipKind::Stinger:
        break;
    }
    return {0.75, 0.25, 0.2, 0.005, 1.5, -6.0};
}

void CheckFormat(ClipFormat format) {
    if (format.sampleRate < 8000 || format.sampleRate > 192000 ||
        (format.channels != 1 && format.channels != 2)) {
        throw std::invalid_argument(
            "unsupported clip format: " + std::to_string(format.sampleRate) + " Hz, " +
            std::to_string(format.channels) + " channels");
    }
}

} // namespace

std::size_t ClipFrames(const AreaStyle& style, ClipKind kind, std::uint32_t sampleRate) {
    return static_cast<std::size_t>(std::round(ClipSeconds(style, kind) * sampleRate));
}

std::vector<std::int16_t> RenderClip(const AreaStyle& style, ClipKind kind, ClipFormat format,
                                     std::uint32_t variant) {
    CheckFormat(format);
    if (kind == ClipKind::Pad) {
        auto halves = RenderPadHalves(style, format);
        return std::move(halves[variant % 2 == 0 ? 0 : 1 + variant / 2 % 3]);
    }
    const std::size_t frames = ClipFrames(style, kind, format.sampleRate);
    const double beat = BeatSeconds(style);
    StereoBuffer buffer(format.sampleRate, frames);
    Prng random(MixSeed({style.seed, static_cast<std::uint64_t>(kind), variant, 0x5EEDULL}));
    for (const Note& note : ComposeClip(style, kind, variant)) {
        RenderNote(buffer, note, style.timbre, random);
    }
    const Finish finish = FinishOf(kind);
    if (finish.echoDelay > 0.0) {
        // The area's room: a larger one echoes longer and louder.
        const double room = style.timbre.room;
        ApplyEcho(buffer, finish.echoDelay * beat, std::min(finish.echoFeedback * room, 0.6),
                  finish.echoMix * room);
    }
    FadeEdges(buffer, finish.fadeIn * beat, finish.fadeOut * beat);
    double scale = DbToGain(finish.peakDb) / PeakOf(buffer, format.channels, frames);
    if (finish.rmsDb != 0.0) {
        scale = std::min(scale, DbToGain(finish.rmsDb) / RmsOf(buffer, format.channels));
    }
    return ToPcm(buffer, format.channels, scale);
}

// The first half of the progression is rendered once, into a buffer two halves long: its last
// chord rings on into the second half, whatever its texture. Each texture's notes are added to
// a copy of it, drawing on a copy of the generator as it stood after the first half. The level
// comes from the first half alone, which every texture shares, so that every second half
// meets it.
std::array<std::vector<std::int16_t>, 4> RenderPadHalves(const AreaStyle& style,
                                                         ClipFormat format) {
    CheckFormat(format);
    const std::size_t clipFrames = ClipFrames(style, ClipKind::Pad, format.sampleRate);
    const double clipSeconds = ClipSeconds(style, ClipKind::Pad);
    StereoBuffer first(format.sampleRate, 2 * clipFrames);
    Prng random(MixSeed({style.seed, static_cast<std::uint64_t>(ClipKind::Pad), 0x5EEDULL}));
    for (const Note& note : ComposeClip(style, ClipKind::Pad, 0)) {
        RenderNote(first, note, style.timbre, random);
    }
    const Finish finish = FinishOf(ClipKind::Pad);
    const double beat = BeatSeconds(style);
    const double scale = DbToGain(finish.peakDb) / PeakOf(first, format.channels, clipFrames);
    const auto middle = static_cast<std::ptrdiff_t>(clipFrames * format.channels);
    std::array<std::vector<std::int16_t>, 4> halves;
    for (std::uint32_t texture = 0; texture < 3; ++texture) {
        StereoBuffer cycle = first;
        Prng textureRandom = random;
        for (Note note : ComposeClip(style, ClipKind::Pad, 2 * texture + 1)) {
            note.start += clipSeconds;
            RenderNote(cycle, note, style.timbre, textureRandom);
        }
        FadeEdges(cycle, finish.fadeIn * beat, finish.fadeOut * beat);
        const auto pcm = ToPcm(cycle, format.channels, scale);
        if (texture == 0) {
            halves[0].assign(pcm.begin(), pcm.begin() + middle);
        }
        halves[texture + 1].assign(pcm.begin() + middle, pcm.end());
    }
    return halves;
}

} // namespace vorlane::tools

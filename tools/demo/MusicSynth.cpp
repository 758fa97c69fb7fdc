#include "tools/demo/MusicSynth.h"

#include "tools/demo/SynthDsp.h"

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
};

Finish FinishOf(ClipKind kind) {
    switch (kind) {
    case ClipKind::Pad: // cut from a loop: no fades at all
        return {0.0, 0.0, 0.0, 0.0, 0.0, -10.0};
    case ClipKind::Bass:
        return {0.0, 0.0, 0.0, 0.005, 0.1, -11.0};
    case ClipKind::Arpeggio:
        return {0.75, 0.35, 0.3, 0.005, 0.5, -13.0};
    case ClipKind::Bells:
    case ClipKind::Plucks:
        return {0.75, 0.3, 0.25, 0.005, 0.5, -12.0};
    case ClipKind::Percussion: // the tails are folded onto the start: only guard the edges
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
        auto cycle = RenderPadCycle(style, format);
        return std::move(cycle[variant % cycle.size()]);
    }
    const std::size_t frames = ClipFrames(style, kind, format.sampleRate);
    const double beat = BeatSeconds(style);
    // Percussion renders past its end so that the last hits can ring on into the loop's start.
    const double overhang = kind == ClipKind::Percussion ? 1.0 : 0.0;
    StereoBuffer buffer(format.sampleRate,
                        frames + static_cast<std::size_t>(overhang * format.sampleRate));
    Prng random(MixSeed({style.seed, static_cast<std::uint64_t>(kind), variant, 0x5EEDULL}));
    for (const Note& note : ComposeClip(style, kind, variant)) {
        RenderNote(buffer, note, style.timbre, random);
    }
    FoldTail(buffer, frames);
    const Finish finish = FinishOf(kind);
    if (finish.echoDelay > 0.0) {
        ApplyEcho(buffer, finish.echoDelay * beat, finish.echoFeedback, finish.echoMix);
    }
    FadeEdges(buffer, finish.fadeIn * beat, finish.fadeOut * beat);
    return ToPcm(buffer, format.channels, DbToGain(finish.peakDb));
}

// The whole progression in one buffer whose release tail is folded onto its start: the
// crossfade at every join is written into the clips.
std::vector<std::vector<std::int16_t>> RenderPadCycle(const AreaStyle& style, ClipFormat format) {
    CheckFormat(format);
    const std::size_t clipFrames = ClipFrames(style, ClipKind::Pad, format.sampleRate);
    const std::size_t count =
        style.progression.size() / static_cast<std::size_t>(ClipBars(ClipKind::Pad));
    const double clipSeconds = ClipSeconds(style, ClipKind::Pad);
    const double overhang = VoiceTail(Voice::Pad) + 0.05;
    StereoBuffer buffer(format.sampleRate, clipFrames * count + static_cast<std::size_t>(
                                                                    overhang * format.sampleRate));
    Prng random(MixSeed({style.seed, static_cast<std::uint64_t>(ClipKind::Pad), 0x5EEDULL}));
    for (std::uint32_t variant = 0; variant < count; ++variant) {
        for (Note note : ComposeClip(style, ClipKind::Pad, variant)) {
            note.start += variant * clipSeconds;
            RenderNote(buffer, note, style.timbre, random);
        }
    }
    FoldTail(buffer, clipFrames * count);
    const auto pcm = ToPcm(buffer, format.channels, DbToGain(FinishOf(ClipKind::Pad).peakDb));
    std::vector<std::vector<std::int16_t>> clips;
    const std::size_t samples = clipFrames * format.channels;
    for (std::size_t variant = 0; variant < count; ++variant) {
        const auto first = pcm.begin() + static_cast<std::ptrdiff_t>(variant * samples);
        clips.emplace_back(first, first + static_cast<std::ptrdiff_t>(samples));
    }
    return clips;
}

} // namespace vorlane::tools

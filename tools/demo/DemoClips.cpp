/*
 * Renders the demo's clips as interleaved 16-bit samples, picks the format each is stored in, and
 * turns samples into the bytes and fields of a bank record. Clip answers from the renderer's cache
 * and on a miss synthesises, cuts and stores; Mix adds up such clips in the mix format.
 * EncodeSamples and RecordOf must be given the same SampleFormat, at the rate and channels the
 * samples were rendered in, or the record misdescribes its data. Clip and Mix both write the
 * cache, so threads sharing a renderer need a lock.
 */
#include "tools/demo/DemoClips.h"

#include "tools/demo/MusicSynth.h"
#include "tools/demo/SynthDsp.h"
#include "tools/writers/ImaAdpcmEncoder.h"
#include "tools/writers/OggVorbisEncoder.h"
#include "tools/writers/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace vorlane::tools {
namespace {

constexpr std::size_t kSmallDivisor = 4;
constexpr double kCutFadeSeconds = 0.02;
// About 80 kbit/s in stereo: soft synthesised parts keep their sound.
constexpr float kOggQuality = 0.1F;

// Counts frames, not samples: a buffer needs this times the channels. The small size rounds down,
// so 1003 frames become 250.
std::size_t FramesIn(const AreaStyle& style, ClipKind kind, std::uint32_t rate, DemoSize size) {
    const std::size_t frames = ClipFrames(style, kind, rate);
    return size == DemoSize::Small ? frames / kSmallDivisor : frames;
}

// A clip cut short would stop on a click: fade its last moments out.
void FadeTail(std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate) {
    // The loop walks back from the end: i = 0 is the last frame and gets gain 0, and the gain
    // nears 1 further in. At 44.1 kHz that is 882 frames. A shorter clip fades over its whole
    // length, and an empty one never reaches the division.
    const std::size_t frames = samples.size() / channels;
    const std::size_t fade = std::min(frames, static_cast<std::size_t>(kCutFadeSeconds * rate));
    for (std::size_t i = 0; i < fade; ++i) {
        const double gain = static_cast<double>(i) / static_cast<double>(fade);
        for (std::size_t c = 0; c < channels; ++c) {
            auto& sample = samples[(frames - 1 - i) * channels + c];
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        }
    }
}

std::vector<std::byte> Pcm8Bytes(std::span<const std::int16_t> samples) {
    std::vector<std::byte> bytes(samples.size());
    std::transform(samples.begin(), samples.end(), bytes.begin(), [](std::int16_t sample) {
        // Moves signed samples to unsigned bytes with silence at 128: -32768 gives 0, while 32767
        // rounds up to 256 and would wrap to 0 without the clamp to 255.
        const long centred = std::lround(sample / 256.0) + 128;
        return static_cast<std::byte>(std::clamp(centred, 0L, 255L));
    });
    return bytes;
}

std::vector<std::byte> OggBytes(std::span<const std::int16_t> samples, SampleFormat format) {
    std::vector<float> floats(samples.size());
    // Dividing by 32768 takes -32768 to exactly -1 and 32767 to just below 1.
    std::transform(samples.begin(), samples.end(), floats.begin(),
                   [](std::int16_t sample) { return static_cast<float>(sample) / 32768.0F; });
    return EncodeOggVorbis(floats, format.channels, format.sampleRate, kOggQuality);
}

// Both PCM widths share one number, so a record tells them apart by its bitsPerSample.
std::uint32_t EncodingOf(SampleCodec codec) {
    switch (codec) {
    case SampleCodec::Pcm8:
    case SampleCodec::Pcm16:
        return 1;
    case SampleCodec::Ima:
        return 3;
    case SampleCodec::Ogg:
        break;
    }
    return 4;
}

// The lowest rate that keeps what each kind sounds: the beds (pads, basses) and the plucks
// are filtered below 6 kHz and stay at 22.05 or 24 kHz, so that the resampler joins them to
// the rest; bells, arpeggios, stingers and percussion carry a strike or a shaker above 9 kHz
// and are stored at 44.1 kHz. Two channels only for the pads' width and the stinger: the
// synthesiser's and the Ogg encoder's time and the archive's size go with the channels and
// the rate.
SampleFormat OggFormatOf(ClipKind kind) {
    switch (kind) {
    case ClipKind::Bass:
        return {SampleCodec::Ogg, 22050, 1};
    case ClipKind::Plucks:
        return {SampleCodec::Ogg, 24000, 1};
    case ClipKind::Pad:
        return {SampleCodec::Ogg, 22050, 2};
    case ClipKind::Stinger:
        return {SampleCodec::Ogg, 44100, 2};
    default:
        return {SampleCodec::Ogg, 44100, 1};
    }
}

} // namespace

// The variant matters only for showcase plucks and percussion, where 0 is mono and any other is
// stereo. A showcase stinger leaves the switch for the last return.
SampleFormat ClipFormatOf(ClipKind kind, std::uint32_t variant, bool showcase) {
    if (!showcase) {
        return OggFormatOf(kind);
    }
    switch (kind) {
    case ClipKind::Pad:
        return {SampleCodec::Ima, 44100, 2};
    case ClipKind::Bass:
        return {SampleCodec::Pcm16, 22050, 1};
    case ClipKind::Arpeggio:
        return {SampleCodec::Ogg, 44100, 2};
    case ClipKind::Bells:
        return {SampleCodec::Ogg, 48000, 2};
    case ClipKind::Plucks:
        return variant == 0 ? SampleFormat{SampleCodec::Ima, 48000, 1}
                            : SampleFormat{SampleCodec::Pcm16, 48000, 2};
    case ClipKind::Percussion:
        return {SampleCodec::Pcm8, 22050, static_cast<std::uint16_t>(variant == 0 ? 1 : 2)};
    case ClipKind::Stinger:
        break;
    }
    return {SampleCodec::Pcm16, 44100, 2};
}

SampleFormat MixFormat() {
    return {SampleCodec::Ogg, 44100, 2};
}

const std::vector<std::int16_t>& DemoClipRenderer::Clip(ClipKind kind, std::uint32_t variant,
                                                        ClipFormat format) {
    // Style and size are fixed for each renderer and the codec applies only after rendering, so
    // none of them is in the key. References handed out stay valid as clips are added, because a
    // std::map does not move its elements.
    const Key key{kind, variant, format.sampleRate, format.channels};
    auto found = clips_.find(key);
    if (found != clips_.end()) {
        return found->second;
    }
    if (kind != ClipKind::Pad) {
        auto samples = CutToSize(RenderClip(style_, kind, format, variant), kind, format);
        return clips_.emplace(key, std::move(samples)).first->second;
    }
    // The pad's halves come from one render, the first half shared by the three textures.
    auto halves = RenderPadHalves(style_, format);
    // The variants the halves are filed under, by position: halves[2] becomes variant 3. There
    // must be a number here for every half that RenderPadHalves returns.
    constexpr std::array<std::uint32_t, 4> kVariants{0, 1, 3, 5};
    for (std::size_t i = 0; i < halves.size(); ++i) {
        clips_.emplace(Key{kind, kVariants[i], format.sampleRate, format.channels},
                       CutToSize(std::move(halves[i]), kind, format));
    }
    // Folds any variant onto a stored one: even ones to 0, odd ones in turn to 1, 3 and 5. For 5,
    // 5 / 2 % 3 is 2, giving 1 + 4 = 5; for 7 it is 0, giving 1.
    return clips_.at(Key{kind, variant % 2 == 0 ? 0 : 1 + variant / 2 % 3 * 2, format.sampleRate,
                         format.channels});
}

std::vector<std::int16_t> DemoClipRenderer::CutToSize(std::vector<std::int16_t> samples,
                                                      ClipKind kind, ClipFormat format) const {
    if (size_ == DemoSize::Small) {
        // Whole frames times channels keep left and right paired. The fade comes after the cut
        // because it works back from the new end.
        samples.resize(FramesIn(style_, kind, format.sampleRate, size_) * format.channels);
        FadeTail(samples, format.channels, format.sampleRate);
    }
    return samples;
}

std::vector<std::int16_t> DemoClipRenderer::Mix(std::span<const ClipKind> kinds,
                                                std::uint32_t variant, double gainDb) {
    const SampleFormat mix = MixFormat();
    const ClipFormat format{mix.sampleRate, mix.channels};
    // Summed in 32 bits, since two samples of 30000 already exceed 16 bits; a gain of 0.5 then
    // brings their 60000 back to 30000 undistorted.
    std::vector<std::int32_t> sum;
    for (const ClipKind kind : kinds) {
        const auto& clip = Clip(kind, variant, format);
        // Growing adds zeros and never shortens, so a shorter clip just falls silent before the
        // others end.
        sum.resize(std::max(sum.size(), clip.size()));
        std::transform(clip.begin(), clip.end(), sum.begin(), sum.begin(), std::plus<>());
    }
    std::vector<std::int16_t> samples(sum.size());
    const double gain = DbToGain(gainDb);
    // The gain comes before the clamp, so only peaks still too loud after it are flattened.
    std::transform(sum.begin(), sum.end(), samples.begin(), [gain](std::int32_t value) {
        return static_cast<std::int16_t>(
            std::clamp<long>(std::lround(value * gain), std::numeric_limits<std::int16_t>::min(),
                             std::numeric_limits<std::int16_t>::max()));
    });
    return samples;
}

double DemoClipSeconds(const AreaStyle& style, ClipKind kind, DemoSize size) {
    // Frames are counted and divided at this same rate, whatever rate the clip is stored at.
    constexpr std::uint32_t rate = 44100;
    return static_cast<double>(FramesIn(style, kind, rate, size)) / rate;
}

std::vector<std::byte> EncodeSamples(std::span<const std::int16_t> samples, SampleFormat format) {
    switch (format.codec) {
    case SampleCodec::Pcm8:
        return Pcm8Bytes(samples);
    case SampleCodec::Pcm16:
        return Pcm16Bytes(samples);
    case SampleCodec::Ima:
        return EncodeImaAdpcm(samples, format.channels);
    case SampleCodec::Ogg:
        break;
    }
    return OggBytes(samples, format);
}

BankSample RecordOf(std::string name, SampleFormat format, std::size_t dataSize) {
    BankSample record;
    record.name = std::move(name);
    record.encoding = EncodingOf(format.codec);
    record.sampleRate = format.sampleRate;
    // IMA and Ogg records also say 16, the width of the samples they were encoded from.
    record.bitsPerSample = format.codec == SampleCodec::Pcm8 ? 8 : 16;
    record.channels = format.channels;
    // The encoded size in bytes, not the sample count; it has to fit 32 bits.
    record.dataSize = static_cast<std::uint32_t>(dataSize);
    return record;
}

} // namespace vorlane::tools

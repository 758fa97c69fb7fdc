#pragma once

#include "tools/demo/MusicComposer.h"
#include "tools/demo/MusicStyle.h"
#include "tools/demo/MusicSynth.h"
#include "tools/writers/BankWriter.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

// The generated recordings of the demo soundtrack and how each one is stored in a bank.
namespace vorlane::tools {

// The full demo keeps the clips as composed; the small one keeps a quarter of each, so that
// its tracks last seconds.
enum class DemoSize : std::uint8_t { Full, Small };

enum class SampleCodec : std::uint8_t { Pcm8, Pcm16, Ima, Ogg };

struct SampleFormat {
    SampleCodec codec;
    std::uint32_t sampleRate;
    std::uint16_t channels;
};

// Record fields and data, ready for BankWriter::Sample.
struct StoredSample {
    BankSample record;
    std::vector<std::byte> data;
};

// The clips of most pieces are Ogg Vorbis. Those of the showcase pieces have a format per kind
// and variant, so that such a track mixes PCM (8 and 16 bit, mono and stereo, 22.05 to 48 kHz),
// IMA ADPCM and Ogg Vorbis records; 8 bits and 22.05 kHz carry percussion, where they are not
// heard.
SampleFormat ClipFormatOf(ClipKind kind, std::uint32_t variant, bool showcase);
// Mixed clips (ensembles and the stream file) are Ogg Vorbis, stereo, 44.1 kHz.
SampleFormat MixFormat();

// Renders the clips of one piece in one size, each clip and format once.
class DemoClipRenderer {
public:
    DemoClipRenderer(const AreaStyle& style, DemoSize size) : style_(style), size_(size) {}

    // One clip, cut to the size's length.
    const std::vector<std::int16_t>& Clip(ClipKind kind, std::uint32_t variant, ClipFormat format);
    // Several clips of one variant played together (all of one length), in the mix format,
    // raised or lowered by the gain.
    std::vector<std::int16_t> Mix(std::span<const ClipKind> kinds, std::uint32_t variant,
                                  double gainDb);

private:
    using Key = std::tuple<ClipKind, std::uint32_t, std::uint32_t, std::uint16_t>;

    std::vector<std::int16_t> CutToSize(std::vector<std::int16_t> samples, ClipKind kind,
                                        ClipFormat format) const;

    const AreaStyle& style_;
    DemoSize size_;
    std::map<Key, std::vector<std::int16_t>> clips_;
};

// How long a clip of the kind lasts in the size.
double DemoClipSeconds(const AreaStyle& style, ClipKind kind, DemoSize size);

// Interleaved samples in the format's codec: the bytes a record's data area holds.
std::vector<std::byte> EncodeSamples(std::span<const std::int16_t> samples, SampleFormat format);
// The record of encoded samples: name, encoding, rate, bits, channels and data size.
BankSample RecordOf(std::string name, SampleFormat format, std::size_t dataSize);

} // namespace vorlane::tools

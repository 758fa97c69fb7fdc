/*
 * Turns descriptions of sounds into encoded audio and then into sound banks. The factory functions
 * build DemoSource trees; a DemoClipStore walks the trees it is given, renders what they name on
 * several threads and keeps the encoded bytes. A DemoBankBuilder walks a tree again, fetches those
 * bytes by the same keys and passes them to its BankWriter. A source therefore has to go through
 * the store before a builder adds it, and the store has to outlive the builder, which only holds a
 * reference to it.
 */
#include "tools/demo/DemoBank.h"

#include "tools/demo/DemoPieces.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <stdexcept>
#include <thread>

namespace vorlane::tools {
namespace {

// Stream files start with a lead of their own, so the record's data offset matters.
constexpr std::size_t kStreamLead = 64;

DemoSource Group(DemoSource::Kind kind, std::vector<DemoSource> members) {
    DemoSource source;
    source.kind = kind;
    source.members = std::move(members);
    return source;
}

std::string Lowered(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

DemoSource ClipRecord(std::string piece, ClipKind kind, std::uint32_t variant) {
    DemoSource source;
    source.piece = std::move(piece);
    // The kind is left at its default, Kind::Clip.
    source.clip = kind;
    source.variant = variant;
    return source;
}

DemoSource SilenceRecord(std::uint16_t seconds) {
    DemoSource source;
    source.kind = DemoSource::Kind::Silence;
    source.seconds = seconds;
    return source;
}

DemoSource MixRecord(std::string piece, std::vector<ClipKind> layers, std::uint32_t variant,
                     double gainDb) {
    DemoSource source;
    source.kind = DemoSource::Kind::Mix;
    source.piece = std::move(piece);
    source.layers = std::move(layers);
    source.gainDb = gainDb;
    source.variant = variant;
    return source;
}

// The members have to be mixes: the store reads only their piece, layers, variant and gain, and
// doesn't look at their kind.
DemoSource StreamRecord(std::string name, std::vector<DemoSource> mixes) {
    DemoSource source = Group(DemoSource::Kind::Stream, std::move(mixes));
    source.name = std::move(name);
    return source;
}

DemoSource UnstoredRecord(std::string name) {
    DemoSource source;
    source.kind = DemoSource::Kind::Unstored;
    source.name = std::move(name);
    return source;
}

DemoSource SeqGroup(std::vector<DemoSource> members) {
    return Group(DemoSource::Kind::Seq, std::move(members));
}

DemoSource LoopGroup(std::vector<DemoSource> members) {
    return Group(DemoSource::Kind::SeqLoop, std::move(members));
}

DemoSource RandomGroup(std::vector<DemoSource> members) {
    return Group(DemoSource::Kind::Random, std::move(members));
}

DemoSource MultipleGroup(std::vector<DemoSource> members) {
    return Group(DemoSource::Kind::Multiple, std::move(members));
}

namespace {

using ClipKey = std::tuple<std::string, ClipKind, std::uint32_t>;

// Filling and lookup both build their key here, so they agree. The order of the layers counts and
// the gain is compared exactly: the same two layers swapped make a second entry.
DemoClipStore::MixKey MixKeyOf(const DemoSource& mix) {
    return {mix.piece, mix.layers, mix.variant, mix.gainDb};
}

// What the sources name, by what renders it.
struct Wanted {
    std::map<std::string, std::vector<std::pair<ClipKind, std::uint32_t>>> clips; // by piece
    // Points into the caller's sources, which have to stay in place until the store's constructor
    // returns.
    std::map<std::string, std::vector<const DemoSource*>> mixes;                  // by piece
    std::vector<const DemoSource*> streams;
};

// Walks a tree depth first and notes its leaves. A stream is noted whole, without descending, so
// its mixes don't land in the mixes list. Silence and unstored records reach the loop with no
// members and add nothing, as they need no rendering.
void Collect(const DemoSource& source, Wanted& wanted) {
    switch (source.kind) {
    case DemoSource::Kind::Clip: {
        auto& clips = wanted.clips[source.piece];
        const std::pair clip{source.clip, source.variant};
        // Clips used by several sources are rendered once. Mixes aren't filtered here; equal ones
        // meet in one map entry later.
        if (std::find(clips.begin(), clips.end(), clip) == clips.end()) {
            clips.push_back(clip);
        }
        return;
    }
    case DemoSource::Kind::Mix:
        wanted.mixes[source.piece].push_back(&source);
        return;
    case DemoSource::Kind::Stream:
        wanted.streams.push_back(&source);
        return;
    default:
        break;
    }
    for (const DemoSource& member : source.members) {
        Collect(member, wanted);
    }
}

std::vector<std::int16_t> MixOf(DemoClipRenderer& renderer, const DemoSource& mix) {
    return renderer.Mix(mix.layers, mix.variant, mix.gainDb);
}

// Runs the tasks on every core; each writes only what it owns.
void RunOnEveryCore(const std::vector<std::function<void()>>& tasks) {
    // Hands out task indexes, so a worker that finishes early takes the next one. With 5 tasks and
    // 4 workers, indexes 0 to 4 run, then each worker draws one of 5 to 8 and stops.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < tasks.size(); i = next++) {
            tasks[i]();
        }
    };
    // hardware_concurrency may return 0 when the count is unknown, hence at least one worker. The
    // vector is declared after the counter and the lambda, so it is destroyed first, and the
    // jthread destructors join while both still exist.
    std::vector<std::jthread> workers(std::max(1U, std::thread::hardware_concurrency()));
    for (std::jthread& worker : workers) {
        worker = std::jthread(work);
    }
}

} // namespace

DemoClipStore::DemoClipStore(std::span<const DemoSource* const> sources, DemoSize size) {
    Wanted wanted;
    for (const DemoSource* source : sources) {
        Collect(*source, wanted);
    }
    // Every entry is made before the tasks start, so that they only fill in their own.
    for (const auto& [piece, clips] : wanted.clips) {
        for (const auto& [kind, variant] : clips) {
            // Inserting relinks the nodes of a std::map, which other threads can't be searching
            // meanwhile. The tasks use at(), which leaves the tree as it is.
            clips_.try_emplace({piece, kind, variant});
        }
    }
    for (const auto& [piece, mixes] : wanted.mixes) {
        for (const DemoSource* mix : mixes) {
            mixes_.try_emplace(MixKeyOf(*mix));
        }
    }
    for (const DemoSource* stream : wanted.streams) {
        streams_.try_emplace(stream->name);
    }
    // The long tasks first: the stream files and the mixes, then the pieces' clips.
    std::vector<std::function<void()>> tasks;
    for (const DemoSource* stream : wanted.streams) {
        tasks.emplace_back([this, stream, size] {
            // One renderer for each piece the stream uses: try_emplace constructs it at the first
            // mix of a piece and returns the same one for later mixes.
            std::map<std::string, DemoClipRenderer> renderers;
            std::vector<std::int16_t> samples;
            for (const DemoSource& mix : stream->members) {
                auto& renderer =
                    renderers.try_emplace(mix.piece, PieceOf(mix.piece).style, size).first->second;
                const auto part = MixOf(renderer, mix);
                samples.insert(samples.end(), part.begin(), part.end());
            }
            // The parts are joined as samples first and encoded in one go, in the order of the
            // members.
            streams_.at(stream->name) = EncodeSamples(samples, MixFormat());
        });
    }
    for (const auto& pieceMixes : wanted.mixes) {
        // The reference to the map element stays valid because wanted is complete by now and the
        // constructor waits for all tasks before it leaves.
        tasks.emplace_back([this, &pieceMixes, size] {
            DemoClipRenderer renderer(PieceOf(pieceMixes.first).style, size);
            for (const DemoSource* mix : pieceMixes.second) {
                mixes_.at(MixKeyOf(*mix)) = EncodeSamples(MixOf(renderer, *mix), MixFormat());
            }
        });
    }
    for (const auto& pieceClips : wanted.clips) {
        tasks.emplace_back([this, &pieceClips, size] {
            const std::string& piece = pieceClips.first;
            const DemoPiece& known = PieceOf(piece);
            DemoClipRenderer renderer(known.style, size);
            for (const auto& [kind, variant] : pieceClips.second) {
                // The renderer gets its rate and channels from the same format the encoder uses,
                // and the format is kept beside the data so that AddClip can describe the record.
                const SampleFormat format = ClipFormatOf(kind, variant, known.showcase);
                clips_.at({piece, kind, variant}) = {
                    format, EncodeSamples(
                                renderer.Clip(kind, variant, {format.sampleRate, format.channels}),
                                format)};
            }
        });
    }
    RunOnEveryCore(tasks);
}

const DemoClipStore::Encoded& DemoClipStore::At(const std::string& piece, ClipKind kind,
                                                std::uint32_t variant) const {
    const auto found = clips_.find(ClipKey{piece, kind, variant});
    if (found == clips_.end()) {
        throw std::logic_error("demo clip not prepared: " + piece);
    }
    return found->second;
}

// Matches by content, so any source with equal piece, layers, variant and gain finds the entry.
const std::vector<std::byte>& DemoClipStore::MixAt(const DemoSource& mix) const {
    const auto found = mixes_.find(MixKeyOf(mix));
    if (found == mixes_.end()) {
        throw std::logic_error("demo mix not prepared: " + mix.piece);
    }
    return found->second;
}

const std::vector<std::byte>& DemoClipStore::StreamAt(const std::string& name) const {
    const auto found = streams_.find(name);
    if (found == streams_.end()) {
        throw std::logic_error("demo stream not prepared: " + name);
    }
    return found->second;
}

// Recurses through AddGroup for nested groups. Kinds that break out of the switch are the groups.
std::uint32_t DemoBankBuilder::Add(const DemoSource& source) {
    switch (source.kind) {
    case DemoSource::Kind::Clip:
        return AddClip(source);
    case DemoSource::Kind::Silence:
        return AddSilence(source.seconds);
    case DemoSource::Kind::Mix:
        return AddMix(source);
    case DemoSource::Kind::Stream:
        return AddStream(source);
    case DemoSource::Kind::Unstored:
        return AddUnstored(source);
    case DemoSource::Kind::Seq:
    case DemoSource::Kind::SeqLoop:
    case DemoSource::Kind::Random:
    case DemoSource::Kind::Multiple:
        break;
    }
    return AddGroup(source);
}

void DemoBankBuilder::Link(std::uint16_t soundId, std::uint16_t projectId,
                           const DemoSource& source) {
    // The argument is evaluated first, so the item is in the bank before its header is written.
    writer_.Header(soundId, projectId, Add(source));
}

std::uint32_t DemoBankBuilder::AddClip(const DemoSource& source) {
    const std::tuple key{source.piece, source.clip, source.variant};
    const auto known = records_.find(key);
    if (known != records_.end()) {
        return known->second;
    }
    const auto& [format, data] = store_.At(source.piece, source.clip, source.variant);
    // Variant 2 of a piece "forest" gives "forest_", the kind's name, then "_2".
    const std::string name = source.piece + "_" + std::string(ClipKindName(source.clip)) + "_" +
                             std::to_string(source.variant);
    const std::uint32_t item = writer_.Sample(RecordOf(name, format, data.size()), data);
    records_.emplace(key, item);
    return item;
}

std::uint32_t DemoBankBuilder::AddSilence(std::uint16_t seconds) {
    const auto known = silences_.find(seconds);
    if (known != silences_.end()) {
        return known->second;
    }
    const std::uint32_t item = writer_.Silence(seconds);
    silences_.emplace(seconds, item);
    return item;
}

std::uint32_t DemoBankBuilder::AddMix(const DemoSource& source) {
    const auto& data = store_.MixAt(source);
    // The counter runs across all pieces of the bank, so names don't repeat: "a_mix_0", then
    // "b_mix_1". Adding an equal mix again writes another sample.
    const std::string name = source.piece + "_mix_" + std::to_string(mixes_++);
    return writer_.Sample(RecordOf(name, MixFormat(), data.size()), data);
}

std::uint32_t DemoBankBuilder::AddStream(const DemoSource& source) {
    const auto& data = store_.StreamAt(source.name);
    std::vector<std::byte> file(kStreamLead);
    file.insert(file.end(), data.begin(), data.end());
    // Only the file's name is lowered; the record below keeps the name as given.
    streams_.push_back({Lowered(source.name), std::move(file)});

    // The size leaves out the lead: 1000 bytes of data make a file of 1064, with a record of size
    // 1000 and offset 64. The bytes themselves go to the caller through StreamFiles.
    BankSample record = RecordOf(source.name, MixFormat(), data.size());
    record.dataOffset = static_cast<std::uint32_t>(kStreamLead);
    return writer_.SampleRecord(record);
}

std::uint32_t DemoBankBuilder::AddUnstored(const DemoSource& source) {
    // Size 0 and no lookup, so the store doesn't need to know this source.
    return writer_.SampleRecord(RecordOf(source.name, MixFormat(), 0));
}

// Members are added before their group, which refers to them by item. A sequence of clip a and a
// random group of b and a writes a, b, the random group, then the sequence; the second a reuses
// the first item.
std::uint32_t DemoBankBuilder::AddGroup(const DemoSource& source) {
    std::vector<std::uint32_t> members;
    for (const DemoSource& member : source.members) {
        members.push_back(Add(member));
    }
    switch (source.kind) {
    case DemoSource::Kind::SeqLoop:
        return writer_.Seq(std::move(members), 1);
    case DemoSource::Kind::Random:
        return writer_.Random(std::move(members));
    case DemoSource::Kind::Multiple:
        return writer_.Multiple(std::move(members));
    default:
        break;
    }
    return writer_.Seq(std::move(members));
}

} // namespace vorlane::tools

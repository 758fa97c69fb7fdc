#pragma once

#include "tools/demo/DemoClips.h"
#include "tools/writers/BankWriter.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Banks of the demo soundtrack, described by what their sounds play.
namespace vorlane::tools {

// What a sound plays: a record, or a group of them, nested as deep as wanted.
struct DemoSource {
    enum class Kind : std::uint8_t {
        Clip,     // a generated clip of the bank's area
        Silence,  // a silence record
        Mix,      // clips of one variant played together, as one record
        Stream,   // mixes back to back, in a ".SS0" stream file of their own
        Unstored, // a ".LS0" record: no data anywhere
        Seq,
        SeqLoop, // a sequential group that starts again by itself
        Random,
        Multiple,
    };
    Kind kind = Kind::Clip;
    std::string piece{}; // Clip, Mix: the track whose piece it plays
    ClipKind clip = ClipKind::Pad;
    std::uint32_t variant = 0;
    std::uint16_t seconds = 0;         // Silence
    std::string name{};                // Stream, Unstored: the record's name
    std::vector<ClipKind> layers{};    // Mix
    double gainDb = 0.0;               // Mix
    std::vector<DemoSource> members{}; // groups; Stream: its mixes
};

DemoSource ClipRecord(std::string piece, ClipKind kind, std::uint32_t variant);
DemoSource SilenceRecord(std::uint16_t seconds);
DemoSource MixRecord(std::string piece, std::vector<ClipKind> layers, std::uint32_t variant,
                     double gainDb = 0.0);
DemoSource StreamRecord(std::string name, std::vector<DemoSource> mixes);
DemoSource UnstoredRecord(std::string name);
DemoSource SeqGroup(std::vector<DemoSource> members);
DemoSource LoopGroup(std::vector<DemoSource> members);
DemoSource RandomGroup(std::vector<DemoSource> members);
DemoSource MultipleGroup(std::vector<DemoSource> members);

// A stream file that a bank's records read, as the archive stores it under "/sound/data/".
struct DemoStreamFile {
    std::string name;
    std::vector<std::byte> bytes;
};

// The clips, mixes and stream files that sources name, rendered and encoded in their record
// formats, as many at once as the machine has cores: a piece's clips on one thread, its mixes
// on another, each stream file on one of its own.
class DemoClipStore {
public:
    DemoClipStore(std::span<const DemoSource* const> sources, DemoSize size);

    struct Encoded {
        SampleFormat format;
        std::vector<std::byte> data;
    };
    // Each throws std::logic_error for what no source named.
    const Encoded& At(const std::string& piece, ClipKind kind, std::uint32_t variant) const;
    const std::vector<std::byte>& MixAt(const DemoSource& mix) const;
    const std::vector<std::byte>& StreamAt(const std::string& name) const;

    using MixKey = std::tuple<std::string, std::vector<ClipKind>, std::uint32_t, double>;

private:
    std::map<std::tuple<std::string, ClipKind, std::uint32_t>, Encoded> clips_;
    std::map<MixKey, std::vector<std::byte>> mixes_;
    std::map<std::string, std::vector<std::byte>> streams_;
};

// Builds one bank from sources. A clip or a silence is stored once however many sources use
// it; every group is an item of its own.
class DemoBankBuilder {
public:
    DemoBankBuilder(std::uint32_t version, const DemoClipStore& clips)
        : writer_(version), store_(clips) {}

    // Adds what the source needs and returns its item.
    std::uint32_t Add(const DemoSource& source);
    // Adds the source and a header that links the sounds with these ids to it.
    void Link(std::uint16_t soundId, std::uint16_t projectId, const DemoSource& source);

    std::vector<std::byte> Build() const { return writer_.Build(); }
    const std::vector<DemoStreamFile>& StreamFiles() const { return streams_; }

private:
    std::uint32_t AddClip(const DemoSource& source);
    std::uint32_t AddSilence(std::uint16_t seconds);
    std::uint32_t AddMix(const DemoSource& source);
    std::uint32_t AddStream(const DemoSource& source);
    std::uint32_t AddUnstored(const DemoSource& source);
    std::uint32_t AddGroup(const DemoSource& source);

    BankWriter writer_;
    const DemoClipStore& store_;
    std::map<std::tuple<std::string, ClipKind, std::uint32_t>, std::uint32_t> records_;
    std::map<std::uint16_t, std::uint32_t> silences_;
    std::vector<DemoStreamFile> streams_;
    std::size_t mixes_ = 0;
};

} // namespace vorlane::tools

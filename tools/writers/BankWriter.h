#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorlane::tools {

// A sample record as a bank stores it.
struct BankSample {
    std::string name;           // decides where the data lies: ".SS0", ".LS0" or the bank
    std::uint32_t encoding = 1; // 1 PCM, 2, 3 IMA ADPCM, 4 Ogg Vorbis
    std::uint32_t sampleRate = 44100;
    std::uint32_t bitsPerSample = 16;
    std::uint32_t channels = 1;
    std::uint32_t dataSize = 0;
    std::uint32_t dataOffset = 0; // from the data area (bank data) or the file's start
};

// Writes sound banks (".sb0") in either layout: headers, sample and silence
// records, the three group kinds with their member lists, sample data, and
// records of any kind code. Item methods return the new item's index.
class BankWriter {
public:
    static constexpr std::uint32_t kVersionLayoutA = 0x00100000;
    static constexpr std::uint32_t kVersionLayoutB = 0x00030000;

    explicit BankWriter(std::uint32_t version = kVersionLayoutB) : version_(version) {}

    void Header(std::uint16_t soundId, std::uint16_t projectId, std::uint32_t itemIndex);
    // A record whose data the bank holds: appended to the data area.
    std::uint32_t Sample(BankSample sample, std::span<const std::byte> data);
    // A record with the data size and offset as given (stream files, no data, damage).
    std::uint32_t SampleRecord(const BankSample& sample);
    std::uint32_t Silence(std::uint16_t seconds);
    std::uint32_t Seq(std::vector<std::uint32_t> members, std::uint32_t loop = 0);
    std::uint32_t Random(std::vector<std::uint32_t> members);
    std::uint32_t Multiple(std::vector<std::uint32_t> members);
    // An item of the given kind code with an empty body.
    std::uint32_t RawItem(std::uint32_t kind);

    std::vector<std::byte> Build() const;

    bool IsLayoutA() const { return version_ == kVersionLayoutA; }
    std::size_t HeaderSize() const { return IsLayoutA() ? 104 : 108; }
    // Where things land in Build()'s bytes, for tests that damage them.
    std::size_t HeaderOffset(std::size_t header) const;
    std::size_t ItemOffset(std::size_t item) const;
    std::size_t LinkAreaOffset() const;
    std::size_t DataAreaOffset() const;

private:
    enum class Kind { Sample, Silence, Seq, Random, Multiple, Raw };
    struct Item {
        Kind kind{};
        std::uint32_t rawKind = 0;
        BankSample sample{};
        std::uint16_t seconds = 0;
        std::uint32_t loop = 0;
        std::vector<std::uint32_t> members{};
    };
    struct HeaderEntry {
        std::uint16_t soundId;
        std::uint16_t projectId;
        std::uint32_t itemIndex;
    };

    std::uint32_t Add(Item item);
    std::uint32_t KindCode(const Item& item) const;
    static std::size_t MemberEntrySize(Kind kind);
    std::size_t LinkAreaSize() const;

    std::uint32_t version_;
    std::vector<HeaderEntry> headers_;
    std::vector<Item> items_;
    std::vector<std::byte> data_;
};

} // namespace vorlane::tools

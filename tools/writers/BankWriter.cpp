/*
 * Gathers headers, items and sample data in three lists and lays them out as one bank: file
 * header, header table, item table, member lists, sample data. Items refer to each other, and
 * headers to items, by position in the item list, so a group is added after the members whose
 * returned indices it takes. The offset methods compute the same layout that Build writes, and the
 * two must change together. Offsets hold only until something more is added.
 */
#include "tools/writers/BankWriter.h"

#include "tools/writers/ByteWriter.h"

namespace vorlane::tools {
namespace {

constexpr std::size_t kFileHeaderSize = 28;
constexpr std::size_t kItemSize = 164;

} // namespace

void BankWriter::Header(std::uint16_t soundId, std::uint16_t projectId, std::uint32_t itemIndex) {
    headers_.push_back({soundId, projectId, itemIndex});
}

std::uint32_t BankWriter::Add(Item item) {
    items_.push_back(std::move(item));
    return static_cast<std::uint32_t>(items_.size() - 1);
}

// The offset is the data area's size before the append, so samples lie back to back without
// padding: after a first sample of 1600 bytes the next starts at 1600. Any size or offset the
// caller set is replaced.
std::uint32_t BankWriter::Sample(BankSample sample, std::span<const std::byte> data) {
    sample.dataOffset = static_cast<std::uint32_t>(data_.size());
    sample.dataSize = static_cast<std::uint32_t>(data.size());
    data_.insert(data_.end(), data.begin(), data.end());
    return SampleRecord(sample);
}

std::uint32_t BankWriter::SampleRecord(const BankSample& sample) {
    return Add({.kind = Kind::Sample, .sample = sample});
}

std::uint32_t BankWriter::Silence(std::uint16_t seconds) {
    return Add({.kind = Kind::Silence, .seconds = seconds});
}

std::uint32_t BankWriter::Seq(std::vector<std::uint32_t> members, std::uint32_t loop) {
    return Add({.kind = Kind::Seq, .loop = loop, .members = std::move(members)});
}

std::uint32_t BankWriter::Random(std::vector<std::uint32_t> members) {
    return Add({.kind = Kind::Random, .members = std::move(members)});
}

std::uint32_t BankWriter::Multiple(std::vector<std::uint32_t> members) {
    return Add({.kind = Kind::Multiple, .members = std::move(members)});
}

std::uint32_t BankWriter::RawItem(std::uint32_t kind) {
    return Add({.kind = Kind::Raw, .rawKind = kind});
}

// Sample is 1 in both layouts, while the other built-in kinds differ. A version other than
// kVersionLayoutA gets the second set of codes. Raw leaves the switch and returns its code
// unchanged.
std::uint32_t BankWriter::KindCode(const Item& item) const {
    const bool a = IsLayoutA();
    switch (item.kind) {
    case Kind::Sample:
        return 1;
    case Kind::Seq:
        return a ? 4 : 2;
    case Kind::Random:
        return a ? 10 : 4;
    case Kind::Multiple:
        return a ? 12 : 5;
    case Kind::Silence:
        return a ? 15 : 8;
    case Kind::Raw:
        break;
    }
    return item.rawKind;
}

std::size_t BankWriter::HeaderOffset(std::size_t header) const {
    return kFileHeaderSize + header * HeaderSize();
}

// The item table starts where a header one past the last would. With layout B, 5 headers and 11
// items, item 0 is at 28 + 5 * 108 = 568 and the link area at 568 + 11 * 164 = 2372.
std::size_t BankWriter::ItemOffset(std::size_t item) const {
    return HeaderOffset(headers_.size()) + item * kItemSize;
}

std::size_t BankWriter::LinkAreaOffset() const {
    return ItemOffset(items_.size());
}

std::size_t BankWriter::MemberEntrySize(Kind kind) {
    switch (kind) {
    case Kind::Seq:
        return 4;
    case Kind::Random:
        return 16;
    case Kind::Multiple:
        return 20;
    default:
        return 0; // not a group: no member list
    }
}

std::size_t BankWriter::LinkAreaSize() const {
    std::size_t size = 0;
    for (const auto& item : items_) {
        size += item.members.size() * MemberEntrySize(item.kind);
    }
    return size;
}

std::size_t BankWriter::DataAreaOffset() const {
    return LinkAreaOffset() + LinkAreaSize();
}

std::vector<std::byte> BankWriter::Build() const {
    ByteWriter out;
    const auto linkSize = static_cast<std::uint32_t>(LinkAreaSize());
    // These fields add up to kFileHeaderSize. The link area's size is split into whole eights and
    // a rest: 100 bytes are stored as 12 and 4.
    out.U32(version_)
        .U32(static_cast<std::uint32_t>(headers_.size()))
        .U32(static_cast<std::uint32_t>(items_.size()))
        .U32(linkSize / 8)
        .U32(linkSize % 8)
        .Zeros(8);
    for (const auto& header : headers_) {
        out.U16(header.soundId).U16(header.projectId).Zeros(4).U32(header.itemIndex);
        out.Zeros(HeaderSize() - 12);
    }
    for (const auto& item : items_) {
        // These 8 bytes and the 156 that each case below writes make up kItemSize. A case of
        // another length would shift every later record away from ItemOffset.
        out.Zeros(4).U32(KindCode(item));
        const auto count = static_cast<std::uint32_t>(item.members.size());
        switch (item.kind) {
        case Kind::Sample:
            out.U32(item.sample.dataSize).Zeros(4).U32(item.sample.dataOffset).Zeros(48);
            out.U32(item.sample.sampleRate).U32(item.sample.bitsPerSample);
            out.U32(item.sample.channels).U32(item.sample.encoding);
            out.FixedName(item.sample.name).Zeros(8);
            break;
        case Kind::Silence:
            out.Zeros(18).U16(item.seconds).Zeros(136);
            break;
        case Kind::Seq:
            out.Zeros(16).U32(item.loop).Zeros(12).U32(count).Zeros(120);
            break;
        case Kind::Random:
            out.Zeros(16).U32(count).Zeros(136);
            break;
        case Kind::Multiple:
            out.Zeros(32).U32(count).Zeros(120);
            break;
        case Kind::Raw:
            out.Zeros(156);
            break;
        }
    }
    // The records hold member counts but no positions, so the lists must follow in item order.
    // Each entry is the index padded to its kind's size; only groups have members, so the
    // subtraction cannot go below zero.
    for (const auto& item : items_) {
        for (const auto member : item.members) {
            out.U32(member).Zeros(MemberEntrySize(item.kind) - 4);
        }
    }
    out.Bytes(data_);
    return out.Take();
}

} // namespace vorlane::tools

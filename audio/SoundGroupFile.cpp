/*
 * Loads a sound bank from an archive stream and binds its items to sounds. LoadFromStream reads
 * the counts, headers, items and member lists in stored order, checks item indexes and group
 * nesting, and links only after all of that has passed. Headers and groups name items by index, so
 * FItems keeps one slot per stored item, null for unknown kinds. FItems owns the items, while
 * groups and links hold plain pointers into it. The destructor detaches the sounds, and LocateData
 * tells where a record's sample data lies.
 */
#include "audio/SoundGroupFile.h"

#include "archive/FormatError.h"
#include "archive/VlbFile.h"
#include "audio/SoundGroup.h"
#include "audio/SoundInfos.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vorlane {
namespace {

constexpr std::int64_t kFileHeaderSize = 28;
constexpr std::uint32_t kItemBodySize = 156;
// Next and the volume operations descend group trees recursively: deeper trees
// (or cycles) are refused when the bank is read.
constexpr int kMaxGroupNesting = 32;

enum class ItemClass { Sample, Silence, Seq, Random, Multiple, Unknown };

// The same code can mean different things in the two layouts: 4 is a sequence in layout A and a
// random group otherwise. A code the current layout lacks becomes Unknown even if the other one
// has it.
ItemClass ClassOf(std::uint32_t kind, bool layoutA) {
    switch (kind) {
    case 1:
        return ItemClass::Sample;
    case 2:
        return layoutA ? ItemClass::Unknown : ItemClass::Seq;
    case 4:
        return layoutA ? ItemClass::Seq : ItemClass::Random;
    case 5:
        return layoutA ? ItemClass::Unknown : ItemClass::Multiple;
    case 8:
        return layoutA ? ItemClass::Unknown : ItemClass::Silence;
    case 10:
        return layoutA ? ItemClass::Random : ItemClass::Unknown;
    case 12:
        return layoutA ? ItemClass::Multiple : ItemClass::Unknown;
    case 15:
        return layoutA ? ItemClass::Silence : ItemClass::Unknown;
    default:
        return ItemClass::Unknown;
    }
}

// The height of a group tree (1 for a group of records only), or a value above
// kMaxGroupNesting when it is deeper or has a cycle. `known` keeps finished
// groups, so shared members are measured once.
int TreeHeight(const TRSoundGroup& group, int level,
               std::unordered_map<const TRSoundGroup*, int>& known) {
    // This stops a cycle: a group that contains itself is entered again until level 33, and that
    // value goes back up as too high.
    if (level > kMaxGroupNesting) {
        return level;
    }
    if (const auto found = known.find(&group); found != known.end()) {
        return found->second;
    }
    int height = 1;
    for (const auto* member : group.FMembers) {
        if (const auto* inner = dynamic_cast<const TRSoundGroup*>(member)) {
            // The height is added up on the way back, because a group found in `known` returns
            // without descending. A finished group of height 5 met at level 32 still brings the
            // top group to 36, which is refused.
            height = std::max(height, 1 + TreeHeight(*inner, level + 1, known));
            if (height > kMaxGroupNesting) {
                return height;
            }
        }
    }
    // Stored only once all members are measured, so a group still being walked is not found here
    // and a cycle runs on to the level limit.
    known.emplace(&group, height);
    return height;
}

} // namespace

void TRSoundGroupHeader::LoadFromStream(Stream& stream, std::uint32_t Version) {
    FSoundId = ReadU16(stream);
    FProjectId = ReadU16(stream);
    Skip(stream, 4);
    FItemIndex = ReadU32(stream);
    // A header therefore takes 104 bytes in layout A and 108 in the others.
    Skip(stream, Version == TRSoundGroupFile::kVersionLayoutA ? 92 : 96);
}

TRSoundGroupFile::TRSoundGroupFile(const TVLBFile& Archive, BankLinks* Links)
    : FArchive(Archive), FLinks(Links) {}

TRSoundGroupFile::~TRSoundGroupFile() {
    FEntry = nullptr;
    // Every header, also one whose item is of an unknown kind: its sounds may
    // have been bound by another bank, and go with this one all the same.
    if (FLinked) {
        std::unordered_set<std::uint32_t> unlinked; // each pair once: an unlink visits its sounds
        for (const auto& header : FHeaders) {
            const auto key = (std::uint32_t{header->FProjectId} << 16U) | header->FSoundId;
            if (unlinked.insert(key).second) {
                FLinks->Unlink(header->FSoundId, header->FProjectId);
            }
        }
    }
}

void TRSoundGroupFile::LoadFromStream(Stream& stream) {
    // Table positions are counted from here, since the bank need not begin at the start of the
    // stream.
    const auto start = stream.Position();
    FVersion = ReadU32(stream);
    const auto headerCount = ReadU32(stream);
    const auto itemCount = ReadU32(stream);
    const auto linkEntries = ReadU32(stream);
    const auto linkExtra = ReadU32(stream);
    Skip(stream, 8);
    // Worked out in 64 bits, so that large counts from a damaged bank cannot wrap around and pass
    // the check below. The check also comes before the counts are used to reserve memory.
    const auto itemTable = start + kFileHeaderSize + std::int64_t{headerCount} * HeaderSize();
    const auto linkArea = itemTable + std::int64_t{itemCount} * kItemSize;
    if (linkArea > stream.Size()) {
        stream.Fail(std::to_string(headerCount) + " headers and " + std::to_string(itemCount) +
                    " items run past the end of the archive");
    }
    // Relative to the start of the bank: the 28-byte file header, the headers, the items, 8 bytes
    // per link entry and the extra bytes. LocateData adds it to offsets of data stored in the bank
    // itself.
    FDataStart = static_cast<std::uint32_t>(kFileHeaderSize) + headerCount * HeaderSize() +
                 itemCount * kItemSize + 8 * linkEntries + linkExtra;

    FHeaders.reserve(headerCount);
    for (std::uint32_t i = 0; i < headerCount; ++i) {
        FHeaders.push_back(std::make_unique<TRSoundGroupHeader>(this));
        FHeaders.back()->LoadFromStream(stream, FVersion);
    }
    // The items must all exist before the next two steps: header indexes are checked against their
    // number, and a member list may name an item that comes later in the table. The member lists
    // directly follow the item table, so the stream already stands at them.
    ReadItems(stream, itemCount);
    CheckHeaderIndexes(stream, start);
    ReadMemberLists(stream);
    CheckNesting(stream, itemTable);
    // Linking comes last, so that a damaged bank never leaves sounds bound to it.
    LinkHeaders();
}

std::unique_ptr<TRBankItem> TRSoundGroupFile::CreateItem(std::uint32_t kind) {
    switch (ClassOf(kind, IsLayoutA())) {
    case ItemClass::Sample:
        return std::make_unique<TRSoundInfos>(this);
    case ItemClass::Silence:
        return std::make_unique<TRSoundInfosNULL>(this);
    case ItemClass::Seq:
        return std::make_unique<TRSoundGroupSeq>(this);
    case ItemClass::Random:
        return std::make_unique<TRSoundGroupRandom>(this);
    case ItemClass::Multiple:
        return std::make_unique<TRSoundGroupMultiple>(this);
    case ItemClass::Unknown:
        break;
    }
    return nullptr;
}

void TRSoundGroupFile::ReadItems(Stream& stream, std::uint32_t count) {
    FItems.reserve(count);
    FKindCodes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Skip(stream, 4);
        const auto kind = ReadU32(stream);
        auto item = CreateItem(kind);
        if (item) {
            item->LoadFromStream(stream);
        } else {
            // The body of an unknown kind is still passed over, so that the next item starts in
            // the right place.
            Skip(stream, kItemBodySize);
        }
        // A null item is stored too. Leaving it out would shift the later indexes and make headers
        // and groups name the wrong items.
        FItems.push_back(std::move(item));
        FKindCodes.push_back(kind);
    }
}

void TRSoundGroupFile::CheckHeaderIndexes(Stream& stream, std::int64_t start) const {
    for (std::size_t i = 0; i < FHeaders.size(); ++i) {
        const auto index = FHeaders[i]->FItemIndex;
        if (index >= FItems.size()) {
            const auto at =
                start + kFileHeaderSize + static_cast<std::int64_t>(i) * HeaderSize() + 8;
            throw FormatError(stream.Name(), stream.FileOffset(at),
                              "header " + std::to_string(i) + " names item " +
                                  std::to_string(index) + " of " + std::to_string(FItems.size()));
        }
    }
}

void TRSoundGroupFile::ReadMemberLists(Stream& stream) {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        auto* group = dynamic_cast<TRSoundGroup*>(FItems[i].get());
        if (group == nullptr) {
            continue;
        }
        const auto entrySize = group->MemberEntrySize();
        // Checked in 64 bits before the reserve, so that a damaged count is reported instead of
        // asking for a huge amount of memory.
        if (std::int64_t{group->FMemberCount} * entrySize > stream.Remaining()) {
            stream.Fail("the " + std::to_string(group->FMemberCount) + " members of item " +
                        std::to_string(i) + " run past the end of the archive");
        }
        group->FMembers.reserve(group->FMemberCount);
        for (std::uint32_t entry = 0; entry < group->FMemberCount; ++entry) {
            const auto at = stream.Position();
            const auto index = ReadU32(stream);
            // The index is the first 4 bytes of an entry; the remaining 0, 12 or 16 bytes,
            // depending on the kind of group, are not kept.
            Skip(stream, entrySize - 4);
            if (index >= FItems.size()) {
                throw FormatError(stream.Name(), stream.FileOffset(at),
                                  "item " + std::to_string(i) + " lists item " +
                                      std::to_string(index) + " of " +
                                      std::to_string(FItems.size()));
            }
            // Members of unknown kinds are null and are dropped by AddMember, so FMembers can be
            // shorter than FMemberCount.
            group->AddMember(FItems[index].get());
        }
    }
}

void TRSoundGroupFile::CheckNesting(Stream& stream, std::int64_t itemTable) const {
    std::unordered_map<const TRSoundGroup*, int> known;
    // Each group is tried as a root, because a cycle may lie in groups that no other group lists.
    // Sharing `known` keeps this from measuring finished groups again.
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const auto* group = dynamic_cast<const TRSoundGroup*>(FItems[i].get());
        if (group != nullptr && TreeHeight(*group, 1, known) > kMaxGroupNesting) {
            const auto at = itemTable + static_cast<std::int64_t>(i) * kItemSize;
            throw FormatError(stream.Name(), stream.FileOffset(at),
                              "group " + std::to_string(i) + " is nested more than " +
                                  std::to_string(kMaxGroupNesting) + " deep or contains itself");
        }
    }
}

void TRSoundGroupFile::Relink() {
    LinkHeaders();
}

void TRSoundGroupFile::LinkHeaders() {
    if (FLinks == nullptr) {
        return;
    }
    // Set before the first Link, so that the destructor also detaches sounds if a later Link
    // throws.
    FLinked = true;
    for (const auto& link : DistinctLinks()) {
        FLinks->Link(link.SoundId, link.ProjectId, link.Item);
    }
}

std::vector<TRSoundGroupFile::HeaderLink> TRSoundGroupFile::DistinctLinks() const {
    std::vector<HeaderLink> links;
    std::unordered_map<std::uint32_t, std::size_t> positions;
    for (const auto& header : FHeaders) {
        // The index needs no check here because CheckHeaderIndexes has already refused a bank with
        // a bad one.
        auto* item = FItems[header->FItemIndex].get();
        if (item == nullptr) {
            continue;
        }
        const auto key = (std::uint32_t{header->FProjectId} << 16U) | header->FSoundId;
        // One link is made per pair of ids, and the last header with a known item wins. If headers
        // 0 and 5 share a pair and name items 3 and 7, the link keeps its first place in the order
        // but carries item 7.
        const auto [at, added] = positions.try_emplace(key, links.size());
        if (added) {
            links.push_back({header->FSoundId, header->FProjectId, item});
        } else {
            links[at->second].Item = item;
        }
    }
    return links;
}

// The ending of the name decides where the data is. "rain.SS0" is looked up as
// "/sound/data/rain.SS0" and the offset counts from that entry's start; ".LS0" gives no entry;
// other names mean data inside this bank. The comparison is case-sensitive.
TRSoundGroupFile::DataLocation TRSoundGroupFile::LocateData(std::string_view Name,
                                                            std::uint32_t DataOffset) const {
    if (Name.ends_with(".SS0")) {
        return {FArchive.FindItem("/sound/data/" + std::string(Name)), DataOffset};
    }
    if (Name.ends_with(".LS0")) {
        return {nullptr, DataOffset};
    }
    return {FEntry, FDataStart + DataOffset};
}

} // namespace vorlane

/*
 * Picks the records a group plays and applies volume changes to its whole tree. Each kind of group
 * moves FIndex by its own rule in Next, then RecordOf turns the member into a record, asking an
 * inner group for its own Next. Volume changes and counting take another path, ForEachRecord,
 * which walks the tree without touching FIndex. Rewind resets this group's position but not those
 * of inner groups.
 */
#include "audio/SoundGroup.h"

#include "audio/Random.h"
#include "audio/SoundInfos.h"

#include <unordered_set>

namespace vorlane {

TRBaseSoundInfos* TRSoundGroup::RecordOf(TRBankItem* member) {
    // An inner group advances by one step per visit and keeps its place between visits. The
    // recursion ends only if the tree has no cycle.
    if (auto* group = dynamic_cast<TRSoundGroup*>(member)) {
        return group->Next();
    }
    return dynamic_cast<TRBaseSoundInfos*>(member);
}

void TRSoundGroup::AddMember(TRBankItem* Item) {
    if (Item != nullptr) {
        FMembers.push_back(Item);
    }
}

void TRSoundGroup::SetVolume(float Value) {
    ForEachSampleRecord([Value](TRSoundInfos& record) { record.SetVolume(Value); });
}

void TRSoundGroup::SlideVolume(std::uint32_t TimeMs, float Value) {
    ForEachSampleRecord(
        [TimeMs, Value](TRSoundInfos& record) { record.SlideVolume(TimeMs, Value); });
}

std::size_t TRSoundGroup::RecordCount() {
    // A record listed by two groups, or twice by one, is reported more than once by the walk; the
    // set counts it once.
    std::unordered_set<const TRBaseSoundInfos*> records;
    ForEachRecord([&records](TRBaseSoundInfos& record) { records.insert(&record); });
    return records.size();
}

void TRSoundGroup::ForEachSampleRecord(const std::function<void(TRSoundInfos&)>& action) {
    ForEachRecord([&action](TRBaseSoundInfos& record) {
        if (auto* sample = dynamic_cast<TRSoundInfos*>(&record)) {
            action(*sample);
        }
    });
}

void TRSoundGroup::ForEachRecord(const std::function<void(TRBaseSoundInfos&)>& action) {
    std::vector<TRSoundGroup*> pending{this};
    std::unordered_set<const TRSoundGroup*> visited{this};
    while (!pending.empty()) {
        auto* group = pending.back();
        pending.pop_back();
        for (auto* member : group->FMembers) {
            if (auto* record = dynamic_cast<TRBaseSoundInfos*>(member)) {
                action(*record);
            } else if (auto* inner = dynamic_cast<TRSoundGroup*>(member);
                       inner != nullptr && visited.insert(inner).second) {
                pending.push_back(inner);
            }
        }
    }
}

void TRSoundGroupSeq::LoadFromStream(Stream& stream) {
    // The reads and skips of each kind must add up to the 156-byte body, here 16 + 4 + 12 + 4 +
    // 120, or the next item is read from the wrong place.
    Skip(stream, 16);
    FLoop = ReadU32(stream);
    Skip(stream, 12);
    FMemberCount = ReadU32(stream);
    Skip(stream, 120);
}

TRBaseSoundInfos* TRSoundGroupSeq::Next() {
    if (FMembers.empty()) {
        return nullptr;
    }
    // FIndex starts at -1, so the first call gives member 0. Three members play 0, 1, 2 and then 0
    // again with FLoop set, or null from then on without it.
    if (FIndex + 1 >= Count()) {
        if (FLoop == 0) {
            FIndex = Count(); // run out: nothing more until Rewind
            return nullptr;
        }
        FIndex = 0;
    } else {
        ++FIndex;
    }
    return RecordOf(FMembers[static_cast<std::size_t>(FIndex)]);
}

void TRSoundGroupRandom::LoadFromStream(Stream& stream) {
    Skip(stream, 16);
    FMemberCount = ReadU32(stream);
    Skip(stream, 136);
}

TRBaseSoundInfos* TRSoundGroupRandom::Next() {
    if (FMembers.empty()) {
        return nullptr;
    }
    FIndex = static_cast<std::int32_t>(RandomIndex(static_cast<std::uint32_t>(FMembers.size())));
    return RecordOf(FMembers[static_cast<std::size_t>(FIndex)]);
}

void TRSoundGroupMultiple::LoadFromStream(Stream& stream) {
    Skip(stream, 32);
    FMemberCount = ReadU32(stream);
    Skip(stream, 120);
}

TRBaseSoundInfos* TRSoundGroupMultiple::Next() {
    if (FMembers.empty()) {
        return nullptr;
    }
    // Two members play 0, 1, 1, 1 and so on, so the index cannot pass the end.
    if (FIndex < Count() - 1) {
        ++FIndex;
    }
    return RecordOf(FMembers[static_cast<std::size_t>(FIndex)]);
}

} // namespace vorlane

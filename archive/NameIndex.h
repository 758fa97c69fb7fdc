#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace vorlane {

// The first record of each name in each folder: an open-addressing hash table
// (linear probing in one array), so that filling it with tens of thousands of
// entries and probing it stay within a few cache lines per name. Names are
// viewed, not copied: they must live as long as the index.
template <typename Record> class NameIndex {
public:
    // Keeps an earlier record of the same name: the first in archive order wins.
    void Add(const void* Folder, std::string_view Name, Record* Value) {
        if (2 * (used_ + 1) > slots_.size()) {
            Grow();
        }
        const auto hash = HashOf(Folder, Name);
        auto& slot = slots_[Probe(hash, Folder, Name)];
        if (slot.Value == nullptr) {
            slot = {hash, Folder, Name, Value};
            ++used_;
        }
    }

    Record* Find(const void* Folder, std::string_view Name) const {
        if (slots_.empty()) {
            return nullptr;
        }
        return slots_[Probe(HashOf(Folder, Name), Folder, Name)].Value;
    }

private:
    struct Slot {
        std::size_t Hash = 0;
        const void* Folder = nullptr;
        std::string_view Name;
        Record* Value = nullptr; // nullptr: free
    };

    static std::size_t HashOf(const void* Folder, std::string_view Name) {
        return std::hash<std::string_view>{}(Name) ^
               (std::hash<const void*>{}(Folder)*0x9E3779B97F4A7C15ULL);
    }

    // The slot holding (Folder, Name), or the free slot where it would go.
    std::size_t Probe(std::size_t Hash, const void* Folder, std::string_view Name) const {
        const auto mask = slots_.size() - 1;
        for (auto at = Hash & mask;; at = (at + 1) & mask) {
            const auto& slot = slots_[at];
            if (slot.Value == nullptr ||
                (slot.Hash == Hash && slot.Folder == Folder && slot.Name == Name)) {
                return at;
            }
        }
    }

    void Grow() {
        std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
        old.swap(slots_);
        for (const auto& slot : old) {
            if (slot.Value != nullptr) {
                slots_[Probe(slot.Hash, slot.Folder, slot.Name)] = slot;
            }
        }
    }

    std::vector<Slot> slots_; // a power of two long, at most half full
    std::size_t used_ = 0;
};

} // namespace vorlane

#pragma once

#include <cstdint>
#include <unordered_map>

namespace vorlane {

// Objects that output callbacks refer to. A sync or timer can run after its
// object is gone (one already started when it was removed is still called), so
// a callback carries an id, never a pointer, and looks the object up here.
// Ids are never reused. Callers hold the sound lock.
template <typename T> class LiveRegistry {
public:
    std::uint64_t Add(T* object) {
        const auto id = next_++;
        objects_.emplace(id, object);
        return id;
    }
    void Remove(std::uint64_t id) { objects_.erase(id); }
    T* Find(std::uint64_t id) const {
        const auto found = objects_.find(id);
        return found != objects_.end() ? found->second : nullptr;
    }

    template <typename Visit> void ForEach(Visit visit) const {
        for (const auto& [id, object] : objects_) {
            visit(*object);
        }
    }

    // The id as the user value of a callback, and back.
    static void* UserValue(std::uint64_t id) {
        // Never dereferenced: the callback hands it back to IdOf.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    }
    static std::uint64_t IdOf(void* user) { return reinterpret_cast<std::uintptr_t>(user); }

private:
    std::uint64_t next_ = 1;
    std::unordered_map<std::uint64_t, T*> objects_;
};

} // namespace vorlane

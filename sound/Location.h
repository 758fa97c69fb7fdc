#pragma once

#include <atomic>
#include <cstdint>

namespace vorlane {

// The current game location. The window sets it before the banks are chosen;
// sounds read it when they play, on other threads, hence atomics.
inline std::atomic<std::uint8_t> LocationWorld{0};
inline std::atomic<std::uint8_t> LocationZone{0};
inline std::atomic<std::uint16_t> LocationNode{0};

struct LocationKey {
    std::uint8_t world = 0;
    std::uint8_t zone = 0;
    std::uint16_t node = 0;
    bool operator==(const LocationKey&) const = default;
};

inline LocationKey CurrentLocation() {
    return {LocationWorld.load(), LocationZone.load(), LocationNode.load()};
}

inline void SetLocation(LocationKey key) {
    LocationWorld = key.world;
    LocationZone = key.zone;
    LocationNode = key.node;
}

} // namespace vorlane

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorlane::audio {

// A single-producer, single-consumer ring of stereo 16-bit frames. Neither side
// locks, waits or allocates: the device callback may read it.
class RingBuffer {
public:
    explicit RingBuffer(std::size_t capacityFrames); // rounded up to a power of two

    std::size_t Capacity() const { return mask_ + 1; }
    // Frames queued; exact for either side, a lower or upper bound for the other.
    std::size_t Queued() const;
    // Producer: appends whole frames while there is room; returns the frames written.
    std::size_t Write(std::span<const std::int16_t> frames);
    // Consumer: takes up to out.size() / 2 frames; returns the frames read.
    std::size_t Read(std::span<std::int16_t> out);

private:
    std::vector<std::int16_t> samples_;
    std::size_t mask_;
    std::atomic<std::size_t> written_{0}; // frames ever written
    std::atomic<std::size_t> read_{0};    // frames ever read
};

} // namespace vorlane::audio

/*
 * Passes stereo frames between two threads through a pair of running counters. Each side advances
 * only its own counter, after copying, and reads the other's to learn how much it may touch.
 */
#include "audio/output/RingBuffer.h"

#include <algorithm>
#include <bit>

namespace vorlane::audio {

// A power-of-two size lets a mask replace the modulo: 1000 frames become 1024, with mask 1023.
RingBuffer::RingBuffer(std::size_t capacityFrames)
    : samples_(2 * std::bit_ceil(capacityFrames)), mask_(std::bit_ceil(capacityFrames) - 1) {}

std::size_t RingBuffer::Queued() const {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

std::size_t RingBuffer::Write(std::span<const std::int16_t> frames) {
    const std::size_t written = written_.load(std::memory_order_relaxed);
    const std::size_t room = Capacity() - (written - read_.load(std::memory_order_acquire));
    const std::size_t count = std::min(room, frames.size() / 2);
    for (std::size_t i = 0; i < count; ++i) {
        // From counter 1022 with mask 1023, three frames land in slots 1022, 1023 and 0.
        const std::size_t slot = (written + i) & mask_;
        samples_[2 * slot] = frames[2 * i];
        samples_[2 * slot + 1] = frames[2 * i + 1];
    }
    // Release order publishes the samples before the new count, so a consumer that sees the count
    // also sees the frames.
    written_.store(written + count, std::memory_order_release);
    return count;
}

std::size_t RingBuffer::Read(std::span<std::int16_t> out) {
    const std::size_t read = read_.load(std::memory_order_relaxed);
    const std::size_t available = written_.load(std::memory_order_acquire) - read;
    const std::size_t count = std::min(available, out.size() / 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = (read + i) & mask_;
        out[2 * i] = samples_[2 * slot];
        out[2 * i + 1] = samples_[2 * slot + 1];
    }
    // Only now may the producer reuse these slots; storing earlier would let it overwrite frames
    // still being copied.
    read_.store(read + count, std::memory_order_release);
    return count;
}

} // namespace vorlane::audio

/*
 * Plays silence of a stated length by counting frames, and keeps a locked, process-wide table of
 * stated lengths by key.
 */
#include "audio/output/StatedLengthSource.h"

#include "audio/output/AudioOutput.h"

#include <algorithm>

namespace vorlane::audio {

// Rounds to the nearest output frame: at half of kOutputRate, 100 stated frames become 200. A rate
// of 0 divides by 1 instead.
StatedLengthSource::StatedLengthSource(const StatedLength& stated)
    : stated_(stated),
      frames_((stated.frames * kOutputRate + stated.rate / 2) / std::max(stated.rate, 1U)) {}

std::uint32_t StatedLengthSource::Rate() const {
    return kOutputRate;
}

std::size_t StatedLengthSource::Read(std::span<float> out) {
    const auto frames = static_cast<std::size_t>(
        std::min<std::uint64_t>(out.size() / stated_.channels, frames_ - position_));
    std::fill_n(out.begin(), frames * stated_.channels, 0.0F);
    position_ += frames;
    return frames;
}

// Stopping at frames_ keeps frames_ - position_, which is unsigned, from wrapping in Read and
// FramesLeft.
void StatedLengthSource::Skip(std::size_t frames) {
    position_ = std::min<std::uint64_t>(frames_, position_ + frames);
}

StatedLengths& StatedLengths::Instance() {
    static StatedLengths lengths;
    return lengths;
}

std::optional<StatedLength> StatedLengths::Find(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    const auto found = lengths_.find(key);
    if (found == lengths_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// A key already present gets the new value; copies that Find returned earlier keep the old one.
void StatedLengths::Insert(const std::string& key, const StatedLength& stated) {
    const std::lock_guard lock(mutex_);
    lengths_.insert_or_assign(key, stated);
}

} // namespace vorlane::audio

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vorlane {

// Interleaved stereo frames as a track yields them, block by block.
using FrameSink = std::function<void(std::span<const std::int16_t> frames)>;

// Frames of output for a duration.
std::uint64_t OutputFrames(double seconds);

// The cycles fade of a track as it renders: frames pass on once no fade can
// change them (with cycles, their end is known up to a second after it lies),
// faded once the fade's start is known, and end where the fade does.
class CycleFade {
public:
    CycleFade(bool cycles, std::uint64_t fadeFrames, const FrameSink& sink)
        : cycles_(cycles), fadeFrames_(fadeFrames), sink_(sink) {}

    // FadeFrom: the frame the fade begins at, once known.
    void Add(std::span<const std::int16_t> block, std::optional<std::uint64_t> fadeFrom);
    void Finish() { Release(held_.size() / 2); }

private:
    void Release(std::uint64_t frames);

    bool cycles_;
    std::uint64_t fadeFrames_;
    const FrameSink& sink_;
    std::vector<std::int16_t> held_; // the frames from passed_ on
    std::uint64_t passed_ = 0;
    std::uint64_t frames_ = 0;
    bool fading_ = false;
};

// A track's end as an album file has it: the digital silence after the last
// sound dropped (the block after an end still plays on), and a clean end: a
// track whose last 2 ms reach above -60 dBFS stopped mid-waveform, and its last
// 20 ms fade out. Holds the last 20 ms of sound, which the clean end may fade,
// and counts the silence after it, which only a later sound keeps.
class ShapedEnd {
public:
    explicit ShapedEnd(FrameSink sink) : sink_(std::move(sink)) {}

    void Add(std::span<const std::int16_t> frames);
    void Finish();
    std::uint64_t Frames() const { return frames_; }

private:
    // Keeps the last 20 ms of held_ and frames, passing on what comes before
    // once it is a run long enough.
    void Hold(std::span<const std::int16_t> frames);

    FrameSink sink_;
    std::vector<std::int16_t> held_;
    std::uint64_t silent_ = 0; // frames of digital silence after held_
    std::uint64_t frames_ = 0; // passed on
};

} // namespace vorlane

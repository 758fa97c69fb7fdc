#pragma once

#include <cstdint>

namespace vorlane::audio {

// A channel's linear gain as a function of engine time: constant, or a linear
// slide from one gain to another over a span of frames.
class VolumeRamp {
public:
    void Set(float gain);
    // Slides from the gain at frame now to target over frames; with stopAtEnd
    // the channel is to stop when the slide ends.
    void Slide(float target, std::uint64_t now, std::uint64_t frames, bool stopAtEnd);
    float At(std::uint64_t frame) const;
    bool Sliding(std::uint64_t frame) const { return frame < end_; }
    // A fade to -1 is running: the channel stops at End().
    bool StopPending() const { return stopAtEnd_; }
    std::uint64_t End() const { return end_; }
    void CancelStop() { stopAtEnd_ = false; }

private:
    float from_ = 1.0F;
    float to_ = 1.0F;
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
    bool stopAtEnd_ = false;
};

} // namespace vorlane::audio

/*
 * Stores the gain as two endpoints and a frame range, and computes the value on demand in At.
 */
#include "audio/output/VolumeRamp.h"

namespace vorlane::audio {

void VolumeRamp::Set(float gain) {
    from_ = gain;
    to_ = gain;
    start_ = 0;
    end_ = 0;
    stopAtEnd_ = false;
}

void VolumeRamp::Slide(float target, std::uint64_t now, std::uint64_t frames, bool stopAtEnd) {
    // Must run before the fields change: a slide that interrupts another continues from the gain
    // reached.
    from_ = At(now);
    to_ = target;
    start_ = now;
    end_ = now + frames;
    stopAtEnd_ = stopAtEnd;
}

float VolumeRamp::At(std::uint64_t frame) const {
    // Tested first, so a slide of 0 frames never divides by zero.
    if (frame >= end_) {
        return to_;
    }
    if (frame <= start_) {
        return from_;
    }
    const double progress =
        static_cast<double>(frame - start_) / static_cast<double>(end_ - start_);
    return static_cast<float>(from_ + (to_ - from_) * progress);
}

} // namespace vorlane::audio

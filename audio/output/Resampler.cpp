/*
 * Streams interleaved float audio through libsoxr, which here works on one plane per channel.
 * Process cuts the input into pieces of at most kPlaneFrames, and for each one Split fills the
 * input planes, soxr_process runs and Join interleaves the result into the caller's buffer. The
 * filter keeps its state between calls, so a signal may arrive in pieces of any size.
 */
#include "audio/output/Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <new>

namespace vorlane::audio {
namespace {

// libsoxr resamples a plane per channel for about 0.7x what interleaved
// frames cost it (same samples out): frames are split into planes of this
// many and joined again here, in buffers made once.
constexpr std::size_t kPlaneFrames = 1024;

} // namespace

Resampler::Resampler(std::uint32_t inputRate, std::uint32_t outputRate, std::uint32_t channels)
    : inputRate_(inputRate), outputRate_(outputRate), channels_(channels),
      planes_(2 * std::size_t{channels} * kPlaneFrames), inputPlanes_(channels),
      outputPlanes_(channels) {
    // For stereo, the input planes start at 0 and 1024 and the output planes at 2048 and 3072.
    // These pointers stay valid only while planes_ is never resized.
    for (std::size_t channel = 0; channel < channels; ++channel) {
        inputPlanes_[channel] = &planes_[channel * kPlaneFrames];
        outputPlanes_[channel] = &planes_[(channels + channel) * kPlaneFrames];
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // One thread: the render thread does the work, and the result must not
    // depend on how threads are scheduled.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(inputRate, outputRate, channels, &error, &io, &quality, &runtime);
    if (error != nullptr || soxr_ == nullptr) {
        // The destructor does not run for a constructor that throws, so a partly set up resampler
        // is released here.
        soxr_delete(soxr_);
        throw std::bad_alloc();
    }
}

Resampler::~Resampler() {
    soxr_delete(soxr_);
}

Resampler::Done Resampler::Process(std::span<const float> input, std::span<float> output,
                                   bool end) {
    Done done{0, 0};
    const std::size_t inputFrames = end ? 0 : input.size() / channels_;
    const std::size_t outputFrames = output.size() / channels_;
    for (;;) {
        const auto frames = std::min(kPlaneFrames, inputFrames - done.consumed);
        const auto room = std::min(kPlaneFrames, outputFrames - done.produced);
        // With end, frames is 0 on every pass, so only a full output or a pass without progress
        // stops the loop.
        if (room == 0 || (!end && frames == 0)) {
            return done;
        }
        // libsoxr may consume fewer frames than offered; the rest are split again next pass, from
        // the advanced offset.
        Split(input.subspan(done.consumed * channels_, frames * channels_));
        std::size_t consumed = 0;
        std::size_t produced = 0;
        // A null input tells libsoxr that the signal has ended and makes it flush its filter.
        soxr_process(soxr_, end ? nullptr : inputPlanes_.data(), frames, &consumed,
                     outputPlanes_.data(), room, &produced);
        Join(output.subspan(done.produced * channels_, produced * channels_));
        done.consumed += consumed;
        done.produced += produced;
        if (consumed == 0 && produced == 0) {
            return done;
        }
    }
}

void Resampler::Split(std::span<const float> frames) {
    for (std::size_t channel = 0; channel < channels_; ++channel) {
        float* plane = &planes_[channel * kPlaneFrames];
        for (std::size_t i = channel, at = 0; i < frames.size(); i += channels_, ++at) {
            plane[at] = frames[i];
        }
    }
}

void Resampler::Join(std::span<float> frames) const {
    for (std::size_t channel = 0; channel < channels_; ++channel) {
        const float* plane = &planes_[(channels_ + channel) * kPlaneFrames];
        for (std::size_t i = channel, at = 0; i < frames.size(); i += channels_, ++at) {
            frames[i] = plane[at];
        }
    }
}

// 100 frames from 44100 to 48000 Hz are 108.8, which gives 109.
std::size_t Resampler::OutputFor(std::size_t inputFrames) const {
    return (inputFrames * outputRate_ + inputRate_ - 1) / inputRate_;
}

void Resampler::Clear() {
    soxr_clear(soxr_);
}

} // namespace vorlane::audio

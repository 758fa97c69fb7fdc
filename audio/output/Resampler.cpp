/*
 * Wraps one libsoxr stream for interleaved 32-bit floats. The stream carries filter history from
 * one Process call to the next, so Clear must come between unrelated signals.
 */
#include "audio/output/Resampler.h"

#include <soxr.h>

#include <new>

namespace vorlane::audio {

Resampler::Resampler(std::uint32_t inputRate, std::uint32_t outputRate, std::uint32_t channels)
    : inputRate_(inputRate), outputRate_(outputRate), channels_(channels) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // One thread: the render thread does the work, and the result must not
    // depend on how threads are scheduled.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(inputRate, outputRate, channels, &error, &io, &quality, &runtime);
    if (error != nullptr || soxr_ == nullptr) {
        // The destructor does not run when a constructor throws, so the handle is released here.
        soxr_delete(soxr_);
        throw std::bad_alloc();
    }
}

Resampler::~Resampler() {
    soxr_delete(soxr_);
}

Resampler::Done Resampler::Process(std::span<const float> input, std::span<float> output,
                                   bool end) {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // Null input tells libsoxr that the signal has ended, and it drains its filter. Sizes are in
    // frames, hence the divisions by channels.
    soxr_process(soxr_, end ? nullptr : input.data(), input.size() / channels_, &consumed,
                 output.data(), output.size() / channels_, &produced);
    return {consumed, produced};
}

std::size_t Resampler::OutputFor(std::size_t inputFrames) const {
    // Adding inputRate_ - 1 rounds the division up: 100 frames from 48000 to 44100 Hz are 91.875,
    // so 92.
    return (inputFrames * outputRate_ + inputRate_ - 1) / inputRate_;
}

void Resampler::Clear() {
    soxr_clear(soxr_);
}

} // namespace vorlane::audio

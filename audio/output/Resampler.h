#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct soxr;

namespace vorlane::audio {

// A libsoxr stream resampler (high quality, one thread) on interleaved floats.
// Process makes no allocation: it may run on the render thread.
class Resampler {
public:
    // Throws std::bad_alloc when libsoxr cannot be set up.
    Resampler(std::uint32_t inputRate, std::uint32_t outputRate, std::uint32_t channels);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    struct Done {
        std::size_t consumed; // input frames
        std::size_t produced; // output frames
    };
    // Resamples what fits into output; with end, input is ignored and what the
    // filter still holds comes out (repeat until nothing is produced).
    Done Process(std::span<const float> input, std::span<float> output, bool end);
    // Output frames that input frames will give, rounded up.
    std::size_t OutputFor(std::size_t inputFrames) const;
    // Ready for a fresh signal.
    void Clear();

private:
    // Interleaved frames into the input planes, and the output planes into frames.
    void Split(std::span<const float> frames);
    void Join(std::span<float> frames) const;

    soxr* soxr_;
    std::uint32_t inputRate_;
    std::uint32_t outputRate_;
    std::uint32_t channels_;
    std::vector<float> planes_; // the input's, then the output's, a channel each
    std::vector<const void*> inputPlanes_;
    std::vector<void*> outputPlanes_;
};

} // namespace vorlane::audio

#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vorlane::audio {

// The output stage: the float mix to 16-bit samples (-32767..32767, rounded
// half away from zero). A mix within full scale passes exactly as the plain
// sum. Where a frame would exceed full scale, the gain of both sides dips just
// enough to keep it at full scale: it falls linearly over the frames of the
// same call before the peak (a call starting on a peak drops at once) and
// climbs back to 1 over 50 ms. Deterministic: the same calls give the same bytes.
class Limiter {
public:
    Limiter();
    void Process(std::span<const float> stereo, std::span<std::int16_t> out);

private:
    void Limit(std::span<const float> stereo, std::span<std::int16_t> out);
    void PlanGains(std::span<const float> stereo);

    float gain_ = 1.0F; // of the last frame processed
    std::vector<float> gains_;
};

} // namespace vorlane::audio

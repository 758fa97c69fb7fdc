#pragma once

#include "audio/output/AudioOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vorlane::test {

// The offline output engine, set up for one test and freed after it. Free
// closes the files of the streams left, so declare those files before it.
class OfflineOutput {
public:
    OfflineOutput() { EXPECT_TRUE(audio::Init(audio::kDeviceOffline, audio::kOutputRate, 0)); }
    ~OfflineOutput() { audio::Free(); }
    OfflineOutput(const OfflineOutput&) = delete;
    OfflineOutput& operator=(const OfflineOutput&) = delete;

    // The next frames as interleaved stereo, rendered in calls of chunk frames
    // (so that blocks and calls do not line up with the events under test).
    static std::vector<std::int16_t> Render(std::size_t frames, std::size_t chunk = 1000) {
        std::vector<std::int16_t> out(2 * frames);
        for (std::size_t at = 0; at < frames; at += chunk) {
            const std::size_t count = std::min(chunk, frames - at);
            EXPECT_TRUE(audio::RenderOffline(std::span(out).subspan(2 * at, 2 * count)));
        }
        return out;
    }
};

// One side of interleaved stereo.
inline std::vector<std::int16_t> Side(const std::vector<std::int16_t>& stereo, std::size_t side) {
    std::vector<std::int16_t> out(stereo.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = stereo[2 * i + side];
    }
    return out;
}

// Samples that differ from frame to frame and stay within full scale, so that
// the mix of a single channel at full volume gives them back exactly.
inline std::vector<std::int16_t> Ramp(std::size_t frames, int start = 1, int step = 7) {
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[i] = static_cast<std::int16_t>((start + static_cast<int>(i) * step) % 20000);
    }
    return samples;
}

// A side that should be silent once the fade of a channel cut mid-signal is
// over: the frames after that fade.
inline std::vector<std::int16_t> AfterCutFade(const std::vector<std::int16_t>& side) {
    const auto faded = std::min(side.size(), audio::kCutFadeFrames);
    return {side.begin() + static_cast<std::ptrdiff_t>(faded), side.end()};
}

// The engine time of every end sync it receives.
struct SyncLog {
    std::vector<std::uint64_t> frames;

    static void Proc(audio::Handle /*sync*/, audio::Handle /*channel*/, std::uint32_t /*data*/,
                     void* user) {
        static_cast<SyncLog*>(user)->frames.push_back(audio::EngineTime());
    }
};

} // namespace vorlane::test

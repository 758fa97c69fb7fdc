#include "export/EndShaping.h"

#include "audio/output/AudioOutput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace vorlane {
namespace {

// A track whose last 2 ms reach above -60 dBFS (33 steps of 16 bits) stopped
// mid-waveform and would click: its last 20 ms fade out.
constexpr double kEndCheckSeconds = 0.002;
constexpr double kEndFadeSeconds = 0.02;
constexpr int kNearSilence = 33;
// How long before the rendered frames the cycles of a track may have ended.
constexpr double kCycleEndDelaySeconds = 1;
// Silence is passed on in chunks of this many frames.
constexpr std::size_t kSilenceFrames = 1024;
// Sound is passed on in runs of at least this many frames before the 20 ms
// held: the held frames move up once a run, not once an engine block, and the
// encoders get fewer, longer calls.
constexpr std::size_t kPassFrames = 4096;

// A cubic fade: 60 dB down where the last 2 ms begin, and no corner at the end.
void EndCleanly(std::span<std::int16_t> pcm) {
    const auto frames = pcm.size() / 2;
    const auto checked = std::min<std::uint64_t>(frames, OutputFrames(kEndCheckSeconds));
    const auto tail = pcm.last(2 * checked);
    if (std::ranges::all_of(tail, [](std::int16_t s) { return std::abs(s) <= kNearSilence; })) {
        return;
    }
    const auto length = std::min<std::uint64_t>(frames, OutputFrames(kEndFadeSeconds));
    for (std::uint64_t i = 0; i < length; ++i) {
        const double gain =
            std::pow(static_cast<double>(length - 1 - i) / static_cast<double>(length), 3);
        for (std::size_t side = 0; side < 2; ++side) {
            auto& sample = pcm[2 * (frames - length + i) + side];
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        }
    }
}

bool Silent(std::span<const std::int16_t> frame) {
    return frame[0] == 0 && frame[1] == 0;
}

} // namespace

std::uint64_t OutputFrames(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * audio::kOutputRate));
}

void CycleFade::Add(std::span<const std::int16_t> block, std::optional<std::uint64_t> fadeFrom) {
    frames_ += block.size() / 2;
    if (!cycles_) {
        sink_(block); // no fade to wait for
        passed_ = frames_;
        return;
    }
    held_.insert(held_.end(), block.begin(), block.end());
    if (!fadeFrom) {
        Release(frames_ - std::min(frames_, OutputFrames(kCycleEndDelaySeconds)) - passed_);
        return;
    }
    if (!fading_ && *fadeFrom < passed_) {
        throw std::logic_error("a track's fade-out began in frames already passed on");
    }
    fading_ = true;
    const auto end = std::min(frames_, *fadeFrom + fadeFrames_);
    held_.resize(2 * (end - std::min(end, passed_)));
    for (auto frame = std::max(passed_, *fadeFrom); frame < end; ++frame) {
        const double gain =
            1 - static_cast<double>(frame - *fadeFrom) / static_cast<double>(fadeFrames_);
        for (std::size_t side = 0; side < 2; ++side) {
            auto& sample = held_[2 * (frame - passed_) + side];
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        }
    }
    Release(held_.size() / 2);
}

void CycleFade::Release(std::uint64_t frames) {
    if (frames == 0) {
        return;
    }
    sink_(std::span<const std::int16_t>(held_).first(2 * frames));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    passed_ += frames;
}

void ShapedEnd::Add(std::span<const std::int16_t> frames) {
    auto sounding = frames.size() / 2;
    while (sounding > 0 && Silent(frames.subspan(2 * sounding - 2))) {
        --sounding;
    }
    if (sounding == 0) {
        silent_ += frames.size() / 2;
        return;
    }
    const std::array<std::int16_t, 2 * kSilenceFrames> zeros{};
    while (silent_ > 0) {
        const auto chunk = std::min<std::uint64_t>(silent_, kSilenceFrames);
        Hold(std::span(zeros).first(2 * chunk));
        silent_ -= chunk;
    }
    Hold(frames.first(2 * sounding));
    silent_ = frames.size() / 2 - sounding;
}

void ShapedEnd::Finish() {
    EndCleanly(held_);
    sink_(held_);
    frames_ += held_.size() / 2;
    held_.clear();
}

void ShapedEnd::Hold(std::span<const std::int16_t> frames) {
    held_.insert(held_.end(), frames.begin(), frames.end());
    const auto kept = OutputFrames(kEndFadeSeconds);
    const auto held = held_.size() / 2;
    if (held < kept + kPassFrames) {
        return;
    }
    const auto passed = held - kept;
    sink_(std::span<const std::int16_t>(held_).first(2 * passed));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(2 * passed));
    frames_ += passed;
}

} // namespace vorlane

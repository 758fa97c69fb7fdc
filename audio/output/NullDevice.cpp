#include "audio/output/AudioOutput.h"
#include "audio/output/OutputDevice.h"

#include <algorithm>
#include <atomic>

namespace vorlane::audio {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kAheadFrames = 512;
// Behind the clock by more than this (the machine slept), the device forgets
// the lost time instead of asking for all of it at once.
constexpr std::uint64_t kMaxLagFrames = kOutputRate / 10;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

class NullDevice : public OutputDevice {
public:
    int Kind() const override { return kDeviceNull; }

    std::size_t FramesWanted() override {
        const std::uint64_t written = written_.load(std::memory_order_relaxed);
        const std::uint64_t due = Elapsed() + kAheadFrames;
        if (due > written + kMaxLagFrames) {
            const auto lost = static_cast<std::int64_t>(due - written - kAheadFrames);
            start_.fetch_add(
                static_cast<std::int64_t>(static_cast<double>(lost) * 1e9 / kOutputRate),
                std::memory_order_relaxed);
            return kAheadFrames;
        }
        return due > written ? static_cast<std::size_t>(due - written) : 0;
    }

    std::chrono::microseconds Idle(std::size_t block) const override {
        const std::uint64_t needed = written_.load(std::memory_order_relaxed) + block;
        const std::uint64_t due = Elapsed() + kAheadFrames;
        const std::uint64_t frames = needed > due ? needed - due : 0;
        return std::chrono::microseconds(frames * 1'000'000 / kOutputRate + 1);
    }

    void Write(std::span<const std::int16_t> frames) override {
        written_.fetch_add(frames.size() / 2, std::memory_order_relaxed);
    }
    std::uint64_t FramesPlayed() const override {
        return std::min(Elapsed(), written_.load(std::memory_order_relaxed));
    }
    std::uint64_t UnderrunFrames() const override { return 0; }

private:
    std::uint64_t Elapsed() const {
        const std::int64_t nanoseconds = Now() - start_.load(std::memory_order_relaxed);
        // In double: frames times nanoseconds would overflow 64 bits within days.
        return nanoseconds <= 0 ? 0
                                : static_cast<std::uint64_t>(static_cast<double>(nanoseconds) *
                                                             kOutputRate / 1e9);
    }

    std::atomic<std::int64_t> start_{Now()};
    std::atomic<std::uint64_t> written_{0};
};

} // namespace

std::unique_ptr<OutputDevice> MakeNullDevice() {
    return std::make_unique<NullDevice>();
}

} // namespace vorlane::audio

#include "audio/output/AudioOutput.h"
#include "audio/output/OutputDevice.h"

#include <algorithm>
#include <atomic>

namespace vorlane::audio {
namespace {

using Clock = std::chrono::steady_clock;

// Rendered ahead of the clock; a wake-up renders kBatchBlocks blocks, so the
// render thread wakes about 57 times a second and a ChannelPlay is "heard"
// within about 23 ms.
constexpr std::uint64_t kBatchBlocks = 3;
// Behind the clock by more than this (the machine slept), the device forgets
// the lost time instead of asking for all of it at once.
constexpr std::uint64_t kMaxLagFrames = kOutputRate / 10;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

class NullDevice : public OutputDevice {
public:
    explicit NullDevice(std::size_t blockFrames)
        : batch_(kBatchBlocks * blockFrames), ahead_(batch_ + blockFrames) {}

    int Kind() const override { return kDeviceNull; }

    std::size_t FramesWanted() override {
        const std::uint64_t written = written_.load(std::memory_order_relaxed);
        const std::uint64_t due = Elapsed() + ahead_;
        if (due > written + kMaxLagFrames) {
            const auto lost = static_cast<double>(due - written - ahead_);
            start_.fetch_add(static_cast<std::int64_t>(lost * 1e9 / kOutputRate),
                             std::memory_order_relaxed);
            return static_cast<std::size_t>(ahead_);
        }
        return due >= written + batch_ ? static_cast<std::size_t>(due - written) : 0;
    }

    // Until the clock has consumed a batch more.
    Sleep Idle() const override {
        const std::uint64_t needed = written_.load(std::memory_order_relaxed) + batch_;
        const std::uint64_t due = Elapsed() + ahead_;
        const std::uint64_t frames = needed > due ? needed - due : 0;
        return std::chrono::microseconds(frames * 1'000'000 / kOutputRate + 1);
    }

    void Write(std::span<const std::int16_t> frames) override {
        written_.fetch_add(frames.size() / 2, std::memory_order_relaxed);
    }
    // Nothing paces a device that plays nothing.
    Sleep Rest() override { return std::nullopt; }
    // What was written has been played: the clock goes on from there.
    void Wake() override {
        const auto written = static_cast<double>(written_.load(std::memory_order_relaxed));
        start_.store(Now() - static_cast<std::int64_t>(written * 1e9 / kOutputRate),
                     std::memory_order_relaxed);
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

    std::uint64_t batch_;
    std::uint64_t ahead_;
    std::atomic<std::int64_t> start_{Now()};
    std::atomic<std::uint64_t> written_{0};
};

} // namespace

std::unique_ptr<OutputDevice> MakeNullDevice(std::size_t blockFrames) {
    return std::make_unique<NullDevice>(blockFrames);
}

} // namespace vorlane::audio

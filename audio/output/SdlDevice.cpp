#include "audio/output/AudioOutput.h"
#include "audio/output/OutputDevice.h"
#include "audio/output/RingBuffer.h"
#include "audio/output/Wakeup.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace vorlane::audio {
namespace {

using Clock = std::chrono::steady_clock;

constexpr Uint16 kDeviceBufferFrames = 1024;
constexpr std::size_t kRingFrames = 8192;
// A device with nothing to play stays open this long before it closes (SDL's
// audio thread keeps waking while a device is open, even paused).
constexpr std::chrono::milliseconds kLinger{1000};

// The device takes 1024 frames (23 ms) a period, and the ring holds one
// period: the callback takes it all and wakes the render thread, which renders
// the next one (four blocks) while the device plays this one. Each side wakes
// once a period (fewer than 100 wake-ups a second in all), and a ChannelPlay
// reaches the device at the second callback after it at the latest.
class SdlDevice : public OutputDevice {
public:
    SdlDevice(std::size_t blockFrames, Wakeup& wakeup)
        : ring_(kRingFrames), block_(blockFrames), wakeup_(wakeup) {}
    ~SdlDevice() override {
        Close();
        if (initialised_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    // SDL would otherwise turn SIGINT and SIGTERM into quit events nobody reads.
    bool Init() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return initialised_ && Open();
    }

    int Kind() const override { return kDeviceDefault; }
    std::size_t FramesWanted() override {
        const std::size_t queued = ring_.Queued();
        const std::size_t target = target_.load(std::memory_order_relaxed);
        return queued + block_ <= target ? target - queued : 0;
    }
    Sleep Idle() const override { return std::nullopt; }
    void Write(std::span<const std::int16_t> frames) override {
        ring_.Write(frames);
        if (std::exchange(startPending_, false)) {
            SDL_PauseAudioDevice(device_, 0);
        }
    }
    // Played out, then lingering, then closed; the callback wakes the render
    // thread when it has emptied the ring.
    Sleep Rest() override {
        resting_.store(true, std::memory_order_relaxed);
        if (device_ == 0 || ring_.Queued() > 0) {
            return std::nullopt;
        }
        const auto now = Clock::now();
        if (!restingSince_) {
            restingSince_ = now;
        }
        const auto rested =
            std::chrono::duration_cast<std::chrono::microseconds>(now - *restingSince_);
        if (rested >= kLinger) {
            Close();
            return std::nullopt;
        }
        return kLinger - rested;
    }
    bool Wake() override {
        restingSince_.reset();
        resting_.store(false, std::memory_order_relaxed);
        return device_ != 0 || Open();
    }
    std::uint64_t FramesPlayed() const override { return played_.load(std::memory_order_relaxed); }
    std::uint64_t UnderrunFrames() const override {
        return underrun_.load(std::memory_order_relaxed);
    }

private:
    // Opened paused: the first Write starts it, so it never starts on an empty ring.
    bool Open() {
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(kOutputRate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = kDeviceBufferFrames;
        wanted.callback = Callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // No changes allowed: SDL converts to the device's own format if it must.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) {
            return false;
        }
        const std::size_t blocks = (std::size_t{obtained.samples} + block_ - 1) / block_;
        target_.store(std::min(kRingFrames / 2, std::max<std::size_t>(blocks, 1) * block_),
                      std::memory_order_relaxed);
        startPending_ = true;
        return true;
    }

    void Close() {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
    }

    // SDL's audio thread: copies from the ring and wakes the render thread (no
    // lock, no wait, no allocation).
    static void Callback(void* self, Uint8* stream, int length) {
        auto& device = *static_cast<SdlDevice*>(self);
        const auto samples = static_cast<std::size_t>(length) / sizeof(std::int16_t);
        const std::span out(reinterpret_cast<std::int16_t*>(stream), samples);
        const std::size_t got = device.ring_.Read(out);
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(2 * got), out.end(), std::int16_t{0});
        const bool resting = device.resting_.load(std::memory_order_relaxed);
        // Before the first frame arrives the device is starting, not running dry.
        if (device.played_.fetch_add(got, std::memory_order_relaxed) + got > 0 && !resting) {
            device.underrun_.fetch_add(samples / 2 - got, std::memory_order_relaxed);
        }
        // A resting device wakes it once more, when it has played everything.
        if ((got > 0 || !resting) && device.FramesWanted() > 0) {
            device.wakeup_.Notify();
        }
    }

    RingBuffer ring_;
    std::size_t block_;
    Wakeup& wakeup_;
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    std::atomic<std::size_t> target_{0};
    bool startPending_ = false;
    std::optional<Clock::time_point> restingSince_;
    std::atomic<bool> resting_{false};
    std::atomic<std::uint64_t> played_{0};
    std::atomic<std::uint64_t> underrun_{0};
};

} // namespace

std::unique_ptr<OutputDevice> OpenSdlDevice(std::size_t blockFrames, Wakeup& wakeup) {
    auto device = std::make_unique<SdlDevice>(blockFrames, wakeup);
    return device->Init() ? std::move(device) : nullptr;
}

} // namespace vorlane::audio

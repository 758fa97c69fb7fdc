#include "audio/output/AudioOutput.h"
#include "audio/output/OutputDevice.h"
#include "audio/output/RingBuffer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>

namespace vorlane::audio {
namespace {

constexpr Uint16 kDeviceBufferFrames = 256;
constexpr std::size_t kRingFrames = 8192;
constexpr std::chrono::microseconds kPollInterval{2000};

// The device takes 256 frames (5.8 ms) a period. The ring is kept one device
// buffer and two render blocks deep: a ChannelPlay reaches the device within
// about three periods (17 ms), and after each period the render thread still
// has two blocks (11.6 ms) in hand before the device would run dry.
class SdlDevice : public OutputDevice {
public:
    explicit SdlDevice(std::size_t blockFrames) : ring_(kRingFrames), block_(blockFrames) {}
    ~SdlDevice() override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return false;
        }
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
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        target_ = std::min<std::size_t>(kRingFrames / 2,
                                        2U * std::max<std::size_t>(obtained.samples, 256));
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    int Kind() const override { return kDeviceDefault; }
    std::size_t FramesWanted() override {
        const std::size_t queued = ring_.Queued();
        return queued + block_ <= target_ ? target_ - queued : 0;
    }
    std::chrono::microseconds Idle() const override { return kPollInterval; }
    void Write(std::span<const std::int16_t> frames) override { ring_.Write(frames); }
    std::uint64_t FramesPlayed() const override { return played_.load(std::memory_order_relaxed); }
    std::uint64_t UnderrunFrames() const override {
        return underrun_.load(std::memory_order_relaxed);
    }

private:
    // SDL's audio thread: copies from the ring only (no lock, no wait, no allocation).
    static void Callback(void* self, Uint8* stream, int length) {
        auto& device = *static_cast<SdlDevice*>(self);
        const auto samples = static_cast<std::size_t>(length) / sizeof(std::int16_t);
        const std::span out(reinterpret_cast<std::int16_t*>(stream), samples);
        const std::size_t got = device.ring_.Read(out);
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(2 * got), out.end(), std::int16_t{0});
        // Before the first frame arrives the device is starting, not running dry.
        if (device.played_.fetch_add(got, std::memory_order_relaxed) + got > 0) {
            device.underrun_.fetch_add(samples / 2 - got, std::memory_order_relaxed);
        }
    }

    RingBuffer ring_;
    std::size_t block_;
    SDL_AudioDeviceID device_ = 0;
    std::size_t target_ = 0;
    std::atomic<std::uint64_t> played_{0};
    std::atomic<std::uint64_t> underrun_{0};
};

} // namespace

std::unique_ptr<OutputDevice> OpenSdlDevice(std::size_t blockFrames) {
    auto device = std::make_unique<SdlDevice>(blockFrames);
    return device->Open() ? std::move(device) : nullptr;
}

} // namespace vorlane::audio

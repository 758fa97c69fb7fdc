#include "audio/output/AudioOutput.h"
#include "audio/output/DeviceEvents.h"
#include "audio/output/DeviceKeeper.h"
#include "audio/output/OutputDevice.h"
#include "audio/output/RingBuffer.h"
#include "audio/output/Wakeup.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <utility>

namespace vorlane::audio {
namespace {

// 46 ms a period: sound servers then run the large cycles a music player
// needs (a shorter period makes them wake several times as often).
constexpr Uint16 kDeviceBufferFrames = 2048;
constexpr std::size_t kRingFrames = 8192;
// A running device that takes no frame for this long is lost (many periods:
// a busy machine is late, not gone); a new one may take longer over its first
// few periods (an idle server may have played ahead).
constexpr std::chrono::milliseconds kStall{1000};
constexpr std::chrono::milliseconds kStartStall{3000};
constexpr std::uint64_t kStartingCalls = 4;
// While no device opens, opening is tried again this often; more rarely while
// none ever opened (the system may have no sound at all, and each try may
// print the library's complaints).
constexpr std::chrono::milliseconds kRetry{250};
constexpr std::chrono::milliseconds kRetryNeverOpened{2000};
// Two periods and a block: what the library and a server hold beyond the ring.
constexpr std::size_t kDrainSilenceFrames = std::size_t{2} * kDeviceBufferFrames + 256;
constexpr std::chrono::milliseconds kDrainLimit{400};

// What the whole process shares: SDL's audio subsystem is started and stopped
// under one lock (listing the devices starts it too).
struct Shared {
    std::mutex mutex;
    std::string driver; // the first driver SDL chose: reconnecting keeps to it
};

Shared& TheShared() {
    static Shared shared;
    return shared;
}

// SDL would otherwise turn SIGINT and SIGTERM into quit events nobody reads.
bool StartSdlAudio() {
    Shared& shared = TheShared();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!shared.driver.empty()) {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, shared.driver.c_str());
    }
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// A sound server that restarts is looked for again, not a driver SDL would
// try after it.
void KeepDriver() {
    Shared& shared = TheShared();
    const std::lock_guard lock(shared.mutex);
    if (const char* driver = SDL_GetCurrentAudioDriver(); shared.driver.empty() && driver) {
        shared.driver = driver;
    }
}

bool DriverKept() {
    const std::lock_guard lock(TheShared().mutex);
    return !TheShared().driver.empty();
}

std::vector<std::string> NamesLocked() {
    std::vector<std::string> names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 0); name != nullptr) {
            names.emplace_back(name);
        }
    }
    return names;
}

// The device takes 2048 frames a period, and the ring holds one period: the
// callback takes it all and wakes the render thread, which renders the next
// one while the device plays this one. Each side wakes once a period. Its
// DeviceKeeper opens, falls back and reopens; a device that is lost (SDL stops
// it, or it no longer takes frames) is closed and SDL's audio restarted, so
// that a sound server that restarted is found again.
class SdlDevice final : public OutputDevice, private KeptOutputs {
public:
    SdlDevice(std::size_t blockFrames, Wakeup& wakeup)
        : ring_(kRingFrames), block_(blockFrames), wakeup_(wakeup),
          keeper_(*this, blockFrames, played_, underrun_) {}
    ~SdlDevice() override {
        Close();
        StopAudio();
    }

    int Kind() const override { return keeper_.Kind(); }
    void Check() override { keeper_.Check(); }
    std::size_t FramesWanted() override {
        if (keeper_.OnFallback()) {
            return keeper_.FallbackWanted();
        }
        return RingWanted();
    }
    Sleep Idle() const override { return keeper_.Idle(kStall); }
    void Write(std::span<const std::int16_t> frames) override {
        if (keeper_.WriteToFallback(frames)) {
            return;
        }
        ring_.Write(frames);
        if (std::exchange(startPending_, false)) {
            SDL_PauseAudioDevice(device_, 0);
        }
    }
    // Played out, then lingering (SDL's audio thread keeps waking while a
    // device is open, even paused), then closed; the callback wakes the render
    // thread when it has emptied the ring.
    Sleep Rest() override {
        resting_.store(true, std::memory_order_relaxed);
        if (ring_.Queued() > 0) {
            return std::nullopt;
        }
        return keeper_.Rest();
    }
    void Wake() override {
        resting_.store(false, std::memory_order_relaxed);
        MarkProgress();
        keeper_.Wake();
    }
    // Silence after the last frames, so that what the library and the server
    // still hold when it closes is silence too. SDL keeps state (its error
    // text) for a thread it did not start until that thread lets it go.
    void Finish() override {
        Drain();
        SDL_TLSCleanup();
    }

    void Drain() {
        if (device_ == 0) {
            return;
        }
        resting_.store(true, std::memory_order_relaxed);
        constexpr std::size_t kSilenceFrames = 256;
        const std::array<std::int16_t, 2 * kSilenceFrames> silence{};
        for (std::size_t frames = 0; frames < kDrainSilenceFrames; frames += kSilenceFrames) {
            ring_.Write(silence);
        }
        if (std::exchange(startPending_, false)) {
            SDL_PauseAudioDevice(device_, 0);
        }
        const auto deadline = Clock::now() + kDrainLimit;
        for (auto now = Clock::now(); ring_.Queued() > 0 && now < deadline; now = Clock::now()) {
            wakeup_.Wait(std::chrono::duration_cast<std::chrono::microseconds>(deadline - now));
        }
    }
    std::uint64_t FramesPlayed() const override { return played_.load(std::memory_order_relaxed); }
    std::uint64_t UnderrunFrames() const override {
        return underrun_.load(std::memory_order_relaxed);
    }

private:
    std::size_t RingWanted() const {
        const std::size_t queued = ring_.Queued();
        const std::size_t target = target_.load(std::memory_order_relaxed);
        return queued + block_ <= target ? target - queued : 0;
    }

    // What the keeper asks, on the render thread.
    bool Start() override {
        if (!started_) {
            const std::lock_guard lock(TheShared().mutex);
            started_ = StartSdlAudio();
        }
        return started_;
    }
    bool OpenOutput(const std::string& name) override {
        return OpenNamed(name.empty() ? nullptr : name.c_str());
    }
    bool IsOpen() const override { return device_ != 0; }
    void Close() override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
    }
    void Release() override {
        Close();
        StopAudio();
    }
    bool Has(const std::string& name) override {
        const std::lock_guard lock(TheShared().mutex);
        return std::ranges::count(NamesLocked(), name) > 0;
    }
    // Unplugged, the server's connection broken.
    bool Broken() const override { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }
    // It holds frames and has not called back for kStall.
    bool Stalled(Clock::time_point now) override {
        const std::uint64_t calls = callbacks_.load(std::memory_order_relaxed);
        if (calls != lastCalls_ || startPending_ || resting_.load(std::memory_order_relaxed) ||
            ring_.Queued() == 0) {
            lastCalls_ = calls;
            lastProgress_ = now;
            return false;
        }
        return now - lastProgress_ > (calls < openedCalls_ + kStartingCalls ? kStartStall : kStall);
    }
    std::chrono::milliseconds RetryInterval() const override {
        return DriverKept() ? kRetry : kRetryNeverOpened;
    }

    void MarkProgress() {
        lastCalls_ = callbacks_.load(std::memory_order_relaxed);
        lastProgress_ = Clock::now();
    }

    // Opened paused: the first Write starts it, so it never starts on an empty
    // ring.
    bool OpenNamed(const char* name) {
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(kOutputRate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = kDeviceBufferFrames;
        wanted.callback = Callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // No changes allowed: SDL converts to the device's own format if it must.
        device_ = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
        if (device_ == 0) {
            return false;
        }
        KeepDriver();
        const std::size_t blocks = (std::size_t{obtained.samples} + block_ - 1) / block_;
        target_.store(std::min(kRingFrames / 2, std::max<std::size_t>(blocks, 1) * block_),
                      std::memory_order_relaxed);
        // What the lost device held is gone: the new one starts from what comes.
        std::array<std::int16_t, 512> drop{};
        while (ring_.Read(drop) > 0) {
        }
        startPending_ = true;
        MarkProgress();
        openedCalls_ = lastCalls_;
        return true;
    }

    void StopAudio() {
        if (started_) {
            const std::lock_guard lock(TheShared().mutex);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            started_ = false;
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
        device.callbacks_.fetch_add(1, std::memory_order_relaxed);
        const bool resting = device.resting_.load(std::memory_order_relaxed);
        // Before the first frame arrives the device is starting, not running dry.
        if (device.played_.fetch_add(got, std::memory_order_relaxed) + got > 0 && !resting) {
            device.underrun_.fetch_add(samples / 2 - got, std::memory_order_relaxed);
        }
        // A resting device wakes it once more, when it has played everything.
        if ((got > 0 || !resting) && device.RingWanted() > 0) {
            device.wakeup_.Notify();
        }
    }

    RingBuffer ring_;
    std::size_t block_;
    Wakeup& wakeup_;
    SDL_AudioDeviceID device_ = 0;
    bool started_ = false;
    std::atomic<std::size_t> target_{0};
    bool startPending_ = false;
    std::atomic<bool> resting_{false};
    std::atomic<std::uint64_t> played_{0};
    std::atomic<std::uint64_t> underrun_{0};
    std::atomic<std::uint64_t> callbacks_{0};

    // The render thread's own.
    std::uint64_t lastCalls_ = 0;
    std::uint64_t openedCalls_ = 0; // callbacks_ when the device opened
    Clock::time_point lastProgress_;
    DeviceKeeper keeper_;
};

} // namespace

std::unique_ptr<OutputDevice> OpenSdlDevice(std::size_t blockFrames, Wakeup& wakeup) {
    return std::make_unique<SdlDevice>(blockFrames, wakeup);
}

std::vector<std::string> SdlOutputDeviceNames() {
    const std::lock_guard lock(TheShared().mutex);
    if (!StartSdlAudio()) {
        return {};
    }
    auto names = NamesLocked();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

} // namespace vorlane::audio

#pragma once

#include "audio/output/AudioOutput.h"
#include "audio/output/Channel.h"
#include "audio/output/Limiter.h"
#include "audio/output/Wakeup.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vorlane::audio {

class OutputDevice;

// Frames rendered at a time: control calls from other threads take effect at
// the next block, about 6 ms away.
constexpr std::size_t kBlockFrames = 256;
// Quitting fades the output out over this many frames (17 ms).
constexpr std::uint64_t kQuitFadeFrames = 3 * kBlockFrames;

// The process-wide engine behind AudioOutput.h: channels, syncs and timers
// under one lock, and the render loop that advances engine time. Every public
// operation sets the calling thread's error code.
class Engine {
public:
    static Engine& Instance();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool Init(int device, std::uint32_t freq);
    bool Free();
    bool Running(); // kErrorInit when not
    Handle NewHandle() { return nextHandle_.fetch_add(1, std::memory_order_relaxed); }
    // Makes the channel for handle (from NewHandle). When that fails, the source
    // goes without the close callback.
    Handle AddChannel(Handle handle, std::unique_ptr<SampleSource> source, std::uint32_t flags,
                      void (*close)(void* user), void* user);
    bool FreeChannel(Handle channel);

    std::uint64_t Seconds2Bytes(Handle channel, double seconds);
    Handle SetSync(Handle channel, std::uint32_t type, SyncProc proc, void* user);
    bool RemoveSync(Handle channel, Handle sync);
    bool GetInfo(Handle channel, ChannelInfo* info);
    std::uint64_t PassFrames(Handle channel);
    std::uint64_t Lateness(Handle channel);
    std::uint32_t Flags(Handle channel, std::uint32_t flags, std::uint32_t mask);
    bool Play(Handle channel, bool restart);
    bool Pause(Handle channel);
    bool Stop(Handle channel);
    bool SetVolume(Handle channel, std::uint32_t attrib, float gain);
    bool SlideVolume(Handle channel, std::uint32_t attrib, float target,
                     std::uint32_t milliseconds);

    std::uint64_t Time() const { return time_.load(std::memory_order_acquire); }
    TimerHandle SetTimer(std::uint64_t frame, TimerProc proc, void* user);
    bool RemoveTimer(TimerHandle timer);

    bool FadeOutForQuit();
    bool RenderOffline(std::span<std::int16_t> stereo);
    bool RenderUnheard(std::uint64_t frames);
    bool SkipUnheard(std::uint64_t frames);
    bool Stats(EngineStats* stats);

private:
    enum class Mode { Off, Offline, Realtime, Stopping };
    struct Timer {
        std::uint64_t frame;
        TimerProc proc;
        void* user;
    };
    struct PendingSync {
        Handle channel;
        Sync sync;
    };
    // The fade of a channel cut mid-signal, mixed from the frame of the cut on.
    struct CutTail {
        std::vector<float> stereo;
        std::size_t mixed = 0;
    };

    Engine() = default;

    bool RunningLocked() const { return mode_ == Mode::Offline || mode_ == Mode::Realtime; }
    Channel* FindLocked(Handle handle);
    template <typename Result, typename Action>
    Result WithChannel(Handle handle, Result failed, Action action);
    bool StartRenderThread();
    void Cut(Channel& channel);
    void ReleaseTail(Channel& channel);
    void FlushIfSilenced();
    void Follow(Channel& channel, Channel& previous);
    Channel* EndingOnThisThread();
    void WakeRenderThread();

    bool HasWork() const;
    void Rest(std::unique_lock<std::mutex>& lock);
    void WakeDevice(std::unique_lock<std::mutex>& lock);
    void RenderLoop();
    void FadeOut(std::unique_lock<std::mutex>& lock);
    void Render(std::unique_lock<std::mutex>& lock, std::span<std::int16_t> out);
    void StopFinishedFades(std::uint64_t now);
    std::size_t PlanFrames(std::uint64_t now, std::size_t limit) const;
    void FillPlaying(std::size_t frames);
    bool CollectEvents(std::uint64_t now);
    void RunPending(std::unique_lock<std::mutex>& lock);
    bool BeginUnheard(std::unique_lock<std::mutex>& lock);
    void EndUnheard();
    void SetDry(bool dry);
    void Advance(std::size_t frames);
    void FinishEnds();
    std::size_t FramesToNextEnd(std::size_t limit) const;
    void Mix(std::uint64_t now, std::size_t frames, std::span<std::int16_t> out);
    void MixTails(std::span<float> mix);
    void ApplyQuitFade(std::uint64_t now, std::span<std::int16_t> out) const;

    std::mutex mutex_;
    Mode mode_ = Mode::Off;
    std::unique_ptr<Wakeup> wakeup_; // real time only; outlives the device
    std::unique_ptr<OutputDevice> device_;
    std::thread renderThread_;
    std::thread::id renderThreadId_;
    bool resting_ = false; // the render thread sleeps until woken
    bool stopRequested_ = false;
    bool rendering_ = false;             // an offline or unheard render is running
    bool dry_ = false;                   // an unheard skip: nothing is mixed (SkipUnheard)
    bool threadRendering_ = false;       // the render thread is inside Render
    std::condition_variable renderTurn_; // either of the two flags cleared
    // The frame where the output fades out for good (quitting).
    std::optional<std::uint64_t> quitFade_;
    std::condition_variable rendered_; // a block was rendered while quitFade_ is set

    std::atomic<std::uint64_t> time_{0};
    std::atomic<Handle> nextHandle_{1};
    TimerHandle nextTimer_ = 1;
    std::map<Handle, std::unique_ptr<Channel>> channels_;
    std::map<TimerHandle, Timer> timers_;
    std::vector<CutTail> tails_;

    // Render state, used by the one thread that renders.
    std::vector<PendingSync> pendingSyncs_;
    std::vector<TimerHandle> dueTimers_;
    std::vector<Handle> ended_;
    // The channel whose end sync runs now, and on which thread: a channel it
    // plays from its first frame may continue that channel's signal.
    Handle syncChannel_ = 0;
    std::thread::id syncThread_;
    std::vector<float> mix_ = std::vector<float>(2 * kBlockFrames);
    std::vector<std::int16_t> block_ = std::vector<std::int16_t>(2 * kBlockFrames);
    Limiter limiter_;
};

} // namespace vorlane::audio

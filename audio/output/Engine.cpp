#include "audio/output/Engine.h"

#include "audio/output/DecodedCache.h"
#include "audio/output/LastError.h"
#include "audio/output/Limiter.h"
#include "audio/output/OutputDevice.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace vorlane::audio {
namespace {

// Callbacks that keep making events at one frame (a timer setting itself for
// now, an empty stream restarted by its own end sync) get this many rounds;
// then time moves on by a frame, so the render never hangs.
constexpr unsigned kMaxRoundsPerFrame = 64;
constexpr double kMaxSeconds = 1e7;
// An unheard skip mixes nothing, so its blocks can be longer: fewer rounds of
// the loop's bookkeeping.
constexpr std::size_t kDryBlockFrames = 4096;
// A fade to stop no longer than this (about what a device holds) counts as
// silence for a flush.
constexpr std::uint64_t kFlushedFadeFrames = kOutputRate / 10;

bool Fail(int code) {
    SetLastError(code);
    return false;
}

} // namespace

Engine& Engine::Instance() {
    static Engine engine;
    return engine;
}

Engine::~Engine() {
    if (mode_ != Mode::Off) {
        Free();
    }
}

bool Engine::Init(int device, std::uint32_t freq) {
    const std::lock_guard lock(mutex_);
    if (mode_ != Mode::Off) {
        return Fail(kErrorAlready);
    }
    if (freq != kOutputRate) {
        return Fail(kErrorIllegalParam);
    }
    time_.store(0, std::memory_order_release);
    limiter_ = Limiter();
    quitFade_.reset();
    if (device == kDeviceOffline) {
        mode_ = Mode::Offline;
        SetLastError(kOk);
        return true;
    }
    if (device != kDeviceDefault && device != kDeviceNull) {
        return Fail(kErrorDevice);
    }
    try {
        wakeup_ = std::make_unique<Wakeup>();
    } catch (const std::system_error&) {
        return Fail(kErrorMemory);
    }
    device_ = device == kDeviceDefault ? OpenSystemDevice(kBlockFrames, *wakeup_)
                                       : MakeNullDevice(kBlockFrames);
    return StartRenderThread();
}

bool Engine::StartRenderThread() {
    stopRequested_ = false;
    resting_ = false;
    try {
        renderThread_ = std::thread([this] {
            // Named for top -H and the power benchmark.
            pthread_setname_np(pthread_self(), "vorlane-render");
            // Ahead of other work, so that the next period is ready in time; where
            // the system does not allow it, at the usual priority.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRealtimeNice);
            RenderLoop();
        });
    } catch (const std::system_error&) {
        device_.reset();
        wakeup_.reset();
        return Fail(kErrorMemory);
    }
    renderThreadId_ = renderThread_.get_id();
    mode_ = Mode::Realtime;
    SetLastError(kOk);
    return true;
}

// The render thread is joined without the lock held; the streams left are
// freed last, their close callbacks outside the lock.
bool Engine::Free() {
    {
        const std::lock_guard lock(mutex_);
        if (!RunningLocked()) {
            return Fail(kErrorInit);
        }
        if (rendering_ || std::this_thread::get_id() == renderThreadId_) {
            return Fail(kErrorNotAvailable);
        }
        mode_ = Mode::Stopping;
        stopRequested_ = true;
        WakeRenderThread();
        renderTurn_.notify_all();
    }
    if (renderThread_.joinable()) {
        renderThread_.join();
    }
    std::unique_ptr<OutputDevice> device;
    std::unique_ptr<Wakeup> wakeup;
    std::map<Handle, std::unique_ptr<Channel>> channels;
    {
        const std::lock_guard lock(mutex_);
        device = std::move(device_);
        wakeup = std::move(wakeup_);
        channels.swap(channels_);
        timers_.clear();
        tails_.clear();
        renderThreadId_ = {};
        mode_ = Mode::Off;
    }
    device.reset();
    channels.clear();
    DecodedCache::Instance().Clear();
    SetLastError(kOk);
    return true;
}

bool Engine::Running() {
    const std::lock_guard lock(mutex_);
    if (!RunningLocked()) {
        return Fail(kErrorInit);
    }
    return true;
}

Channel* Engine::FindLocked(Handle handle) {
    if (!RunningLocked()) {
        Fail(kErrorInit);
        return nullptr;
    }
    const auto found = channels_.find(handle);
    if (found == channels_.end()) {
        Fail(kErrorHandle);
        return nullptr;
    }
    return found->second.get();
}

template <typename Result, typename Action>
Result Engine::WithChannel(Handle handle, Result failed, Action action) {
    const std::lock_guard lock(mutex_);
    Channel* channel = FindLocked(handle);
    if (channel == nullptr) {
        return failed;
    }
    SetLastError(kOk);
    return action(*channel);
}

Handle Engine::AddChannel(Handle handle, std::unique_ptr<SampleSource> source, std::uint32_t flags,
                          void (*close)(void* user), void* user) {
    const std::lock_guard lock(mutex_);
    if (!RunningLocked()) {
        Fail(kErrorInit);
        return 0;
    }
    try {
        const auto added = channels_.emplace(
            handle, std::make_unique<Channel>(std::move(source), flags, close, user));
        added.first->second->SetDry(dry_);
    } catch (const std::bad_alloc&) {
        Fail(kErrorMemory);
        return 0;
    }
    SetLastError(kOk);
    return handle;
}

bool Engine::FreeChannel(Handle handle) {
    std::unique_ptr<Channel> gone;
    {
        const std::lock_guard lock(mutex_);
        if (FindLocked(handle) == nullptr) {
            return false;
        }
        gone = std::move(channels_.extract(handle).mapped());
        ReleaseTail(*gone);
        const bool wasPlaying = gone->state == Channel::State::Playing;
        Cut(*gone);
        if (wasPlaying) {
            FlushIfSilenced();
        }
    }
    gone.reset(); // the decoder, then the close callback, with no lock held
    SetLastError(kOk);
    return true;
}

std::uint64_t Engine::Seconds2Bytes(Handle handle, double seconds) {
    return WithChannel(handle, std::uint64_t{0}, [&](Channel& channel) -> std::uint64_t {
        if (!(seconds >= 0.0 && seconds <= kMaxSeconds)) {
            Fail(kErrorIllegalParam);
            return 0;
        }
        const auto frames = static_cast<std::uint64_t>(
            std::llround(seconds * static_cast<double>(channel.Info().freq)));
        return frames * channel.BytesPerFrame();
    });
}

Handle Engine::SetSync(Handle handle, std::uint32_t type, SyncProc proc, void* user) {
    return WithChannel(handle, Handle{0}, [&](Channel& channel) -> Handle {
        if (type != kSyncEnd || proc == nullptr) {
            Fail(kErrorIllegalParam);
            return 0;
        }
        const Handle sync = NewHandle();
        channel.syncs.push_back({sync, proc, user});
        return sync;
    });
}

bool Engine::RemoveSync(Handle handle, Handle sync) {
    return WithChannel(handle, false, [&](Channel& channel) {
        const auto erased =
            std::erase_if(channel.syncs, [&](const Sync& s) { return s.handle == sync; });
        return erased > 0 || Fail(kErrorHandle);
    });
}

bool Engine::GetInfo(Handle handle, ChannelInfo* info) {
    return WithChannel(handle, false, [&](Channel& channel) {
        if (info == nullptr) {
            return Fail(kErrorIllegalParam);
        }
        *info = channel.Info();
        return true;
    });
}

std::uint64_t Engine::PassFrames(Handle handle) {
    return WithChannel(handle, std::uint64_t{0},
                       [](const Channel& channel) { return channel.PassFrames(); });
}

std::uint64_t Engine::Lateness(Handle handle) {
    return WithChannel(handle, std::uint64_t{0}, [](const Channel& channel) {
        return static_cast<std::uint64_t>(channel.Lateness());
    });
}

std::uint32_t Engine::Flags(Handle handle, std::uint32_t flags, std::uint32_t mask) {
    return WithChannel(handle, 0xFFFFFFFFU, [&](Channel& channel) {
        if ((mask & kChannelFlagLoop) != 0) {
            channel.SetLoop((flags & kChannelFlagLoop) != 0);
        }
        return channel.Flags();
    });
}

bool Engine::Play(Handle handle, bool restart) {
    return WithChannel(handle, false, [&](Channel& channel) {
        if (restart || channel.state == Channel::State::Ended) {
            Channel* previous = EndingOnThisThread();
            if (previous != nullptr) {
                Follow(channel, *previous);
                channel.volume.CancelStop();
            } else {
                ReleaseTail(channel);
                channel.Restart();
            }
        }
        if (!channel.Ready()) {
            return Fail(kErrorMemory);
        }
        channel.state = Channel::State::Playing;
        WakeRenderThread();
        return true;
    });
}

bool Engine::Pause(Handle handle) {
    return WithChannel(handle, false, [&](Channel& channel) {
        if (channel.state != Channel::State::Playing && channel.state != Channel::State::Paused) {
            return Fail(kErrorNotPlaying);
        }
        const bool wasPlaying = channel.state == Channel::State::Playing;
        Cut(channel);
        channel.state = Channel::State::Paused;
        if (wasPlaying) {
            FlushIfSilenced();
        }
        return true;
    });
}

bool Engine::Stop(Handle handle) {
    return WithChannel(handle, false, [&](Channel& channel) {
        const bool wasPlaying = channel.state == Channel::State::Playing;
        Cut(channel);
        if (channel.state != Channel::State::Ended) {
            channel.state = Channel::State::Stopped;
        }
        if (wasPlaying) {
            FlushIfSilenced();
        }
        return true;
    });
}

// A playing channel that stops sounding here fades out over the next frames
// (its fade to silence, if one is under way, goes on in the tail).
void Engine::Cut(Channel& channel) {
    if (dry_ || channel.state != Channel::State::Playing) {
        return;
    }
    std::vector<float> stereo = channel.CutFade(Time());
    if (!stereo.empty()) {
        tails_.push_back({std::move(stereo)});
    }
}

// A call from outside the render (the user's pause, stop or seek) after which
// nothing sounds on but short fades: what the device holds beyond them is dropped,
// so that the sound stops now rather than after the device's latency.
void Engine::FlushIfSilenced() {
    // After the quit fade, what the device holds is that fade, to be heard.
    if (mode_ != Mode::Realtime || rendering_ || quitFade_ ||
        std::this_thread::get_id() == renderThreadId_) {
        return;
    }
    // A long fade to stop is heard whole: dropping the start of it would skip.
    const std::uint64_t soon = Time() + kFlushedFadeFrames;
    const bool soundsOn = std::ranges::any_of(channels_, [soon](const auto& entry) {
        const Channel& channel = *entry.second;
        return channel.state == Channel::State::Playing &&
               !(channel.volume.StopPending() && channel.volume.End() <= soon);
    });
    if (!soundsOn) {
        device_->Flush();
    }
}

// An ended pass that nothing continues sounds its tail from here on.
void Engine::ReleaseTail(Channel& channel) {
    std::vector<float> stereo = channel.TakeTail(Time());
    if (!stereo.empty() && !dry_) {
        tails_.push_back({std::move(stereo)});
    }
}

// A pass that starts at the frame where previous's ended goes on with its
// signal: continuing it where it can, else crossfading from it, else after
// its tail.
void Engine::Follow(Channel& channel, Channel& previous) {
    if (channel.CanContinue(previous)) {
        channel.ContinueFrom(previous);
        return;
    }
    if (&channel != &previous) {
        ReleaseTail(channel);
    }
    if (!channel.CanCrossfade(previous)) {
        ReleaseTail(previous);
    }
    channel.FollowFrom(previous);
}

// The channel whose end sync runs on the calling thread, if it is still there.
Channel* Engine::EndingOnThisThread() {
    if (syncChannel_ == 0 || std::this_thread::get_id() != syncThread_) {
        return nullptr;
    }
    const auto found = channels_.find(syncChannel_);
    return found != channels_.end() && found->second->state == Channel::State::Ended
               ? found->second.get()
               : nullptr;
}

// Called with the lock held: the render thread checks for work under it, so
// a wake-up after that check is kept for its wait.
void Engine::WakeRenderThread() {
    if (wakeup_ && (resting_ || stopRequested_)) {
        wakeup_->Notify();
    }
}

bool Engine::SetVolume(Handle handle, std::uint32_t attrib, float gain) {
    return WithChannel(handle, false, [&](Channel& channel) {
        if (attrib != kAttribVolume || !(gain >= 0.0F) || std::isinf(gain)) {
            return Fail(kErrorIllegalParam);
        }
        channel.volume.Set(gain);
        return true;
    });
}

bool Engine::SlideVolume(Handle handle, std::uint32_t attrib, float target,
                         std::uint32_t milliseconds) {
    return WithChannel(handle, false, [&](Channel& channel) {
        const bool fadeOut = target == -1.0F;
        if (attrib != kAttribVolume || !(fadeOut || (target >= 0.0F && !std::isinf(target)))) {
            return Fail(kErrorIllegalParam);
        }
        const std::uint64_t frames =
            (static_cast<std::uint64_t>(milliseconds) * kOutputRate + 500) / 1000;
        channel.volume.Slide(fadeOut ? 0.0F : target, Time(), frames, fadeOut);
        if (fadeOut && channel.state == Channel::State::Playing) {
            FlushIfSilenced();
        }
        // A fade that is already over stops the channel at the next block.
        return true;
    });
}

TimerHandle Engine::SetTimer(std::uint64_t frame, TimerProc proc, void* user) {
    const std::lock_guard lock(mutex_);
    if (!RunningLocked()) {
        Fail(kErrorInit);
        return 0;
    }
    if (proc == nullptr) {
        Fail(kErrorIllegalParam);
        return 0;
    }
    const TimerHandle timer = nextTimer_++;
    timers_.emplace(timer, Timer{frame, proc, user});
    WakeRenderThread();
    SetLastError(kOk);
    return timer;
}

bool Engine::RemoveTimer(TimerHandle timer) {
    const std::lock_guard lock(mutex_);
    if (!RunningLocked()) {
        return Fail(kErrorInit);
    }
    if (timers_.erase(timer) == 0) {
        return Fail(kErrorHandle);
    }
    SetLastError(kOk);
    return true;
}

bool Engine::RenderOffline(std::span<std::int16_t> stereo) {
    std::unique_lock lock(mutex_);
    if (!RunningLocked()) {
        return Fail(kErrorInit);
    }
    if (mode_ != Mode::Offline || rendering_) {
        return Fail(kErrorNotAvailable);
    }
    if (stereo.size() % 2 != 0) {
        return Fail(kErrorIllegalParam);
    }
    rendering_ = true;
    Render(lock, stereo);
    rendering_ = false;
    SetLastError(kOk);
    return true;
}

bool Engine::RenderUnheard(std::uint64_t frames) {
    std::unique_lock lock(mutex_);
    if (!BeginUnheard(lock)) {
        return false;
    }
    std::vector<std::int16_t> scratch(2 * kBlockFrames);
    while (frames > 0) {
        const auto block = std::min<std::uint64_t>(frames, kBlockFrames);
        Render(lock, std::span(scratch).first(2 * block));
        frames -= block;
    }
    EndUnheard();
    return true;
}

// RenderUnheard's events without its mix: the channels move on, what they
// would sound is not made (ChannelFeed's dry feeds), cut and ended passes leave
// no tail, the limiter rests. At the end every channel makes the frames of where
// it stands.
bool Engine::SkipUnheard(std::uint64_t frames) {
    std::unique_lock lock(mutex_);
    if (!BeginUnheard(lock)) {
        return false;
    }
    SetDry(true);
    tails_.clear();
    // Render wants room for the samples it would make; none are written.
    std::vector<std::int16_t> sizing(2 * kDryBlockFrames);
    while (frames > 0) {
        const auto block = std::min<std::uint64_t>(frames, kDryBlockFrames);
        Render(lock, std::span(sizing).first(2 * block));
        frames -= block;
    }
    SetDry(false);
    EndUnheard();
    return true;
}

// The render thread waits meanwhile (and one inside Render finishes first), so
// that one thread renders at a time; the device plays out what it holds.
bool Engine::BeginUnheard(std::unique_lock<std::mutex>& lock) {
    if (!RunningLocked()) {
        return Fail(kErrorInit);
    }
    if (rendering_ || std::this_thread::get_id() == renderThreadId_) {
        return Fail(kErrorNotAvailable);
    }
    renderTurn_.wait(lock, [this] { return !threadRendering_; });
    rendering_ = true;
    return true;
}

void Engine::EndUnheard() {
    rendering_ = false;
    renderTurn_.notify_all();
    SetLastError(kOk);
}

void Engine::SetDry(bool dry) {
    dry_ = dry;
    for (auto& [handle, channel] : channels_) {
        channel->SetDry(dry);
    }
}

bool Engine::Stats(EngineStats* stats) {
    const std::lock_guard lock(mutex_);
    if (!RunningLocked()) {
        return Fail(kErrorInit);
    }
    if (stats == nullptr) {
        return Fail(kErrorIllegalParam);
    }
    if (device_) {
        *stats = {device_->Kind(), device_->FramesPlayed(), device_->UnderrunFrames()};
    } else {
        *stats = {kDeviceOffline, Time(), 0};
    }
    SetLastError(kOk);
    return true;
}

// While there is nothing to render the render thread sleeps and engine time
// stands: the device plays out what it holds and rests until a channel plays
// or a timer is set again.
void Engine::RenderLoop() {
    std::unique_lock lock(mutex_);
    bool awake = false;
    while (!stopRequested_) {
        if (!HasWork()) {
            Rest(lock);
            awake = false;
            continue;
        }
        if (!awake) {
            resting_ = false;
            WakeDevice(lock);
            awake = true;
        }
        lock.unlock();
        device_->Check();
        lock.lock();
        const std::size_t blocks = device_->FramesWanted() / kBlockFrames;
        if (blocks == 0) {
            lock.unlock();
            wakeup_->Wait(device_->Idle());
            lock.lock();
        }
        for (std::size_t block = 0; block < blocks && !stopRequested_; ++block) {
            renderTurn_.wait(lock, [this] { return !rendering_ || stopRequested_; });
            if (stopRequested_) {
                break;
            }
            threadRendering_ = true;
            Render(lock, block_);
            threadRendering_ = false;
            renderTurn_.notify_all();
            device_->Write(block_);
            if (quitFade_) {
                rendered_.notify_all();
            }
            // Between blocks, calls from other threads get their turn.
            lock.unlock();
            lock.lock();
        }
    }
    if (awake && HasWork()) {
        FadeOut(lock);
    }
    lock.unlock();
    device_->Finish();
    lock.lock();
}

// Quitting while something sounds and nobody faded it: the next blocks fade
// to silence.
void Engine::FadeOut(std::unique_lock<std::mutex>& lock) {
    if (!quitFade_) {
        quitFade_ = Time();
    }
    while (Time() < *quitFade_ + kQuitFadeFrames) {
        Render(lock, block_);
        device_->Write(block_);
    }
}

bool Engine::FadeOutForQuit() {
    std::unique_lock lock(mutex_);
    if (mode_ != Mode::Realtime) {
        return Fail(kErrorNotAvailable);
    }
    if (!quitFade_) {
        quitFade_ = Time();
    }
    const std::uint64_t end = *quitFade_ + kQuitFadeFrames;
    if (std::this_thread::get_id() != renderThreadId_) {
        rendered_.wait_for(lock, std::chrono::milliseconds(200),
                           [&] { return Time() >= end || !HasWork(); });
    }
    SetLastError(kOk);
    return true;
}

bool Engine::HasWork() const {
    return !timers_.empty() || !tails_.empty() ||
           std::ranges::any_of(channels_, [](const auto& entry) {
               return entry.second->state == Channel::State::Playing;
           });
}

// The device is called without the lock: opening or closing a sound card may
// take a while, and only this thread uses it (and replaces it, under the lock).
void Engine::Rest(std::unique_lock<std::mutex>& lock) {
    resting_ = true;
    lock.unlock();
    wakeup_->Wait(device_->Rest());
    lock.lock();
}

// Opening a sound card may take a while: not under the lock.
void Engine::WakeDevice(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    device_->Wake();
    lock.lock();
}

// Renders out block by block. Before each block, channels that have reached
// their end and timers that are due are handled at the current frame: their
// callbacks run with the lock released, and rendering goes on from the same
// frame with whatever they changed. A block never runs past a channel's end,
// a due timer or the end of a fade that stops its channel.
void Engine::Render(std::unique_lock<std::mutex>& lock, std::span<std::int16_t> out) {
    const std::size_t total = out.size() / 2;
    std::size_t done = 0;
    unsigned rounds = 0;
    while (done < total) {
        const std::uint64_t now = Time();
        StopFinishedFades(now);
        const std::size_t plan =
            PlanFrames(now, std::min(total - done, dry_ ? kDryBlockFrames : kBlockFrames));
        FillPlaying(std::max<std::size_t>(plan, 1));
        if (rounds < kMaxRoundsPerFrame && CollectEvents(now)) {
            ++rounds;
            RunPending(lock);
            FinishEnds();
            continue;
        }
        const std::size_t frames = std::max<std::size_t>(1, FramesToNextEnd(plan));
        if (dry_) {
            Advance(frames);
        } else {
            Mix(now, frames, out.subspan(2 * done, 2 * frames));
        }
        done += frames;
        time_.store(now + frames, std::memory_order_release);
        rounds = 0;
    }
}

void Engine::StopFinishedFades(std::uint64_t now) {
    for (auto& [handle, channel] : channels_) {
        if (channel->volume.StopPending() && channel->volume.End() <= now) {
            channel->volume.CancelStop();
            if (channel->state != Channel::State::Ended) {
                channel->state = Channel::State::Stopped;
            }
        }
    }
}

std::size_t Engine::PlanFrames(std::uint64_t now, std::size_t limit) const {
    std::uint64_t frames = limit;
    for (const auto& [handle, timer] : timers_) {
        frames = std::min(frames, timer.frame > now ? timer.frame - now : 0);
    }
    for (const auto& [handle, channel] : channels_) {
        if (channel->volume.StopPending()) {
            frames = std::min(frames, channel->volume.End() - now);
        }
    }
    return static_cast<std::size_t>(frames);
}

void Engine::FillPlaying(std::size_t frames) {
    for (auto& [handle, channel] : channels_) {
        if (channel->state == Channel::State::Playing) {
            channel->Fill(frames);
        }
    }
}

bool Engine::CollectEvents(std::uint64_t now) {
    pendingSyncs_.clear();
    dueTimers_.clear();
    ended_.clear();
    for (auto& [handle, channel] : channels_) {
        if (channel->state == Channel::State::Playing && channel->AtEnd()) {
            channel->state = Channel::State::Ended;
            ended_.push_back(handle);
            for (const Sync& sync : channel->syncs) {
                pendingSyncs_.push_back({handle, sync});
            }
        }
    }
    for (const auto& [handle, timer] : timers_) {
        if (timer.frame <= now) {
            dueTimers_.push_back(handle);
        }
    }
    // By frame, then in the order they were set (the map is ordered by handle).
    std::ranges::stable_sort(dueTimers_, {},
                             [&](TimerHandle timer) { return timers_.at(timer).frame; });
    return !ended_.empty() || !dueTimers_.empty();
}

// Each callback is checked just before it runs: one removed by an earlier
// callback (or by another thread) is skipped.
void Engine::RunPending(std::unique_lock<std::mutex>& lock) {
    for (const PendingSync& pending : pendingSyncs_) {
        const auto found = channels_.find(pending.channel);
        if (found == channels_.end() ||
            std::ranges::none_of(found->second->syncs, [&](const Sync& sync) {
                return sync.handle == pending.sync.handle;
            })) {
            continue;
        }
        syncChannel_ = pending.channel;
        syncThread_ = std::this_thread::get_id();
        lock.unlock();
        pending.sync.proc(pending.sync.handle, pending.channel, 0, pending.sync.user);
        lock.lock();
        syncChannel_ = 0;
    }
    for (const TimerHandle handle : dueTimers_) {
        const auto found = timers_.find(handle);
        if (found == timers_.end()) {
            continue;
        }
        const Timer timer = found->second;
        timers_.erase(found);
        lock.unlock();
        timer.proc(handle, timer.user);
        lock.lock();
    }
}

// A channel whose end no callback has acted on loops if it may: its first
// frame follows its last with nothing between, in one signal. An end that
// nothing continued sounds its tail.
void Engine::FinishEnds() {
    for (const Handle handle : ended_) {
        const auto found = channels_.find(handle);
        if (found == channels_.end()) {
            continue;
        }
        Channel& channel = *found->second;
        if (channel.state == Channel::State::Ended && channel.Loops() && channel.PassFrames() > 0) {
            Follow(channel, channel);
            channel.state = Channel::State::Playing;
        } else {
            ReleaseTail(channel);
        }
    }
}

std::size_t Engine::FramesToNextEnd(std::size_t limit) const {
    for (const auto& [handle, channel] : channels_) {
        if (channel->state == Channel::State::Playing) {
            limit = channel->FramesLeft(limit);
        }
    }
    return limit;
}

void Engine::Advance(std::size_t frames) {
    for (auto& [handle, channel] : channels_) {
        if (channel->state == Channel::State::Playing) {
            channel->Skip(frames);
        }
    }
}

void Engine::Mix(std::uint64_t now, std::size_t frames, std::span<std::int16_t> out) {
    const std::span mix = std::span(mix_).first(2 * frames);
    std::ranges::fill(mix, 0.0F);
    for (auto& [handle, channel] : channels_) {
        if (channel->state == Channel::State::Playing) {
            channel->MixInto(mix, frames, now);
        }
    }
    MixTails(mix);
    limiter_.Process(mix, out);
    if (quitFade_) {
        ApplyQuitFade(now, out);
    }
}

// Linear, after the limiter: what it let through falls to silence and stays
// there.
void Engine::ApplyQuitFade(std::uint64_t now, std::span<std::int16_t> out) const {
    for (std::size_t frame = 0; frame < out.size() / 2; ++frame) {
        const std::uint64_t into = now + frame + 1 - std::min(now + frame + 1, *quitFade_);
        const float gain =
            1.0F - static_cast<float>(std::min<std::uint64_t>(into, kQuitFadeFrames)) /
                       static_cast<float>(kQuitFadeFrames);
        for (std::size_t side = 0; side < 2; ++side) {
            auto& sample = out[2 * frame + side];
            sample = static_cast<std::int16_t>(std::lround(static_cast<float>(sample) * gain));
        }
    }
}

void Engine::MixTails(std::span<float> mix) {
    for (CutTail& tail : tails_) {
        const std::size_t count = std::min(mix.size(), tail.stereo.size() - tail.mixed);
        for (std::size_t i = 0; i < count; ++i) {
            mix[i] += tail.stereo[tail.mixed + i];
        }
        tail.mixed += count;
    }
    std::erase_if(tails_, [](const CutTail& tail) { return tail.mixed == tail.stereo.size(); });
}

} // namespace vorlane::audio

#include "sound/TrackEnded.h"

#include "audio/output/AudioOutput.h"
#include "sound/MainThread.h"
#include "sound/Sound.h"
#include "sound/SoundLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vorlane {
namespace {

std::mutex handlerLock;
std::function<void()> trackEndedHandler;
// Counts DropPendingTrackEnds calls; an end runs only if none came after its post.
std::atomic<std::uint64_t> dropCount{0};
// Posts run under the sound lock, one at a time: the frame is stored first.
std::atomic<std::uint64_t> postedCount{0};
std::atomic<std::uint64_t> postedFrame{0};

std::function<void()> CurrentHandler() {
    const std::lock_guard guard(handlerLock);
    return trackEndedHandler;
}

// Sound ends arrive as an event, which needs an object to call.
struct TrackEndRelay {
    void SoundEnded(std::uint32_t /*sync*/, std::uint32_t /*channel*/, std::uint32_t /*data*/) {
        PostTrackEnded();
    }
};

TrackEndRelay relay;

} // namespace

void SetTrackEndedHandler(std::function<void()> handler) {
    const std::lock_guard guard(handlerLock);
    trackEndedHandler = std::move(handler);
}

void PostTrackEnded() {
    postedFrame.store(audio::EngineTime(), std::memory_order_relaxed);
    postedCount.fetch_add(1, std::memory_order_release);
    // The handler is looked up when the work runs, so one cleared meanwhile is not called.
    PostToMainThread([posted = dropCount.load()] {
        if (posted != dropCount.load()) {
            return;
        }
        if (const auto handler = CurrentHandler()) {
            handler();
        }
    });
}

PostedTrackEnds TrackEndsPosted() {
    const std::uint64_t count = postedCount.load(std::memory_order_acquire);
    return {count, postedFrame.load(std::memory_order_relaxed)};
}

void DropPendingTrackEnds() {
    ++dropCount;
}

void BindTrackEnd(TRSound& sound) {
    const SoundLock lock; // the end may be raised on the render thread meanwhile
    sound.OnEnd.Bind(relay, &TrackEndRelay::SoundEnded);
}

} // namespace vorlane

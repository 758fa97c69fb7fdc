#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vorlane::audio {

class Wakeup;

// Whether the sound server is to be reached through libpulse: SDL's driver
// choice (SDL_AUDIODRIVER) is unset or names its pulseaudio driver.
bool PulseWanted();

// One connection to a PulseAudio server (pipewire-pulse too): a threaded
// mainloop and a context. Its callbacks run on the mainloop's thread with the
// loop's lock held; everything else takes that lock (PulseLock) first.
class PulseConnection {
public:
    // failure: notified when the connection breaks (may be null).
    explicit PulseConnection(Wakeup* failure = nullptr);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // False when no server answers within the limit; never starts a server.
    bool Connect(std::chrono::milliseconds limit);
    bool Failed() const { return failed_.load(std::memory_order_relaxed); }
    pa_threaded_mainloop* Loop() const { return loop_; }
    pa_context* Context() const { return context_; }

    // Under the loop's lock: waits until done() holds, the connection fails or
    // the limit passes; whether done() holds. Callbacks call Signal.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Under the loop's lock: waits for op and unrefs it; false if it did not finish.
    bool Finish(pa_operation* op, std::chrono::milliseconds limit);
    void Signal() { pa_threaded_mainloop_signal(loop_, 0); }
    // A callback for libpulse's operations that only signals (user: this).
    static void Signalled(pa_context*, int, void* self);
    static void StreamSignalled(pa_stream*, int, void* self);
    void NoteFailure();

    struct Sink {
        std::string name;        // the server's
        std::string description; // what the user sees and chooses
    };
    // The outputs, the default first; takes the lock itself.
    std::vector<Sink> Sinks();

private:
    static void OnState(pa_context* context, void* self);

    pa_threaded_mainloop* loop_;
    pa_context* context_ = nullptr;
    Wakeup* failure_;
    std::atomic<bool> failed_{false};
};

// The loop's lock for a scope.
class PulseLock {
public:
    explicit PulseLock(const PulseConnection& connection) : loop_(connection.Loop()) {
        pa_threaded_mainloop_lock(loop_);
    }
    ~PulseLock() { pa_threaded_mainloop_unlock(loop_); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

} // namespace vorlane::audio

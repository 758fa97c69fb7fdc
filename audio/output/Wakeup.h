#pragma once

#include <chrono>
#include <optional>

namespace vorlane::audio {

// Wakes a waiting thread (the render thread, the command line's play loop)
// from any thread, the device callback included: Notify neither locks nor
// waits, and a notification that comes before the wait is kept (an eventfd
// counts them), so none is lost.
class Wakeup {
public:
    Wakeup(); // throws std::system_error
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void Notify();
    // Until notified or until timeout has passed (no limit without one); takes
    // the notifications that came.
    void Wait(std::optional<std::chrono::microseconds> timeout);
    // For waiting in poll() beside other files: readable while notified.
    int Fd() const { return fd_; }
    // Takes the notifications that came, without waiting.
    void Take();

private:
    int fd_;
};

} // namespace vorlane::audio

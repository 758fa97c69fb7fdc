#pragma once

#include <chrono>
#include <optional>

namespace vorlane::audio {

// Wakes the render thread from any thread, the device callback included:
// Notify neither locks nor waits, and a notification that comes before the
// render thread waits is kept (an eventfd counts them), so none is lost.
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

private:
    int fd_;
};

} // namespace vorlane::audio

#include "audio/output/Wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace vorlane::audio {

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

Wakeup::~Wakeup() {
    ::close(fd_);
}

void Wakeup::Notify() {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then a wake-up is pending anyway.
    [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

void Wakeup::Wait(std::optional<std::chrono::microseconds> timeout) {
    pollfd wake{fd_, POLLIN, 0};
    timespec limit{};
    if (timeout) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*timeout);
        limit.tv_sec = seconds.count();
        limit.tv_nsec = std::chrono::nanoseconds(*timeout - seconds).count();
    }
    if (::ppoll(&wake, 1, timeout ? &limit : nullptr, nullptr) > 0) {
        Take();
    }
}

void Wakeup::Take() {
    std::uint64_t count = 0;
    // Non-blocking: fails at once when nothing came.
    [[maybe_unused]] const auto read = ::read(fd_, &count, sizeof count);
}

} // namespace vorlane::audio

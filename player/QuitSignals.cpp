/*
 * Turns quit signals into bytes on a pipe. The constructor opens the pipe and installs
 * OnQuitSignal, which finds the writing end through the global writeEnd; Received later empties
 * the pipe outside the handler.
 */
#include "player/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace vorlane {
namespace {

constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

std::atomic<int> writeEnd{-1};
// A lock inside a signal handler could deadlock with the code it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnQuitSignal(int signal) {
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal to act on.
    [[maybe_unused]] const auto written = ::write(writeEnd.load(), &number, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals() {
    // Non-blocking for both ends: the handler cannot hang on a full pipe, and Received stops at an
    // empty one.
    if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    writeEnd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &previous_[i]);
    }
}

QuitSignals::~QuitSignals() {
    // Handlers go back before the pipe closes.
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    writeEnd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

int QuitSignals::Received() {
    unsigned char number = 0;
    while (::read(pipe_[0], &number, 1) == 1) {
        if (received_ == 0) {
            received_ = number;
        }
    }
    return received_;
}

} // namespace vorlane

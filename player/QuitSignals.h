#pragma once

#include <array>
#include <csignal>

namespace vorlane {

// SIGINT, SIGTERM and SIGHUP as something a front end's loop can wait on:
// while this exists they end no process; the handler writes the signal's
// number to a pipe whose reading end (Fd) the loop watches, and the front end
// then quits as the user would. One at a time in a process.
class QuitSignals {
public:
    QuitSignals();  // throws std::system_error
    ~QuitSignals(); // restores the handlers that were there before
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    int Fd() const { return pipe_[0]; } // readable once a signal came
    // The first signal that came, or 0; does not block.
    int Received();
    // The exit status that reports it (128 + its number), as a shell gives it.
    static int ExitStatus(int signal) { return 128 + signal; }

private:
    std::array<int, 2> pipe_{-1, -1};
    std::array<struct sigaction, 3> previous_{};
    int received_ = 0;
};

} // namespace vorlane

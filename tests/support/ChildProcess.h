#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorlane::test {

// Where a child's standard streams go: the test's own, a descriptor for its
// input, or pipes the test writes and reads.
struct ChildStreams {
    int input = -1;         // a descriptor to read stdin from; -1: the test's stdin
    bool inputPipe = false; // stdin is a pipe that Send writes (input is then ignored)
    bool output = false;    // stdout is a pipe that Read reads
    bool errors = false;    // stderr is a pipe that WaitForErrorLine reads
};

// A program run by a test, in a folder of its own (or the test's, for an empty
// one), with the test's environment plus some variables. Killed and reaped if
// the test leaves it running. What the program reports on a captured stderr is
// the event a test waits for; every wait has a deadline against a hang, never
// a measurement.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& args, const std::string& folder,
                 const std::vector<std::string>& environment, ChildStreams streams = {}) {
        std::vector<std::string> variables(environment);
        for (char** variable = environ; *variable != nullptr; ++variable) {
            variables.emplace_back(*variable);
        }
        std::vector<char*> argv = Pointers(args);
        std::vector<char*> envp = Pointers(variables);
        // Closed by a successful exec: until then the child is a copy of the test,
        // with the test's signal handlers.
        std::array<int, 2> exec{-1, -1};
        std::array<int, 2> in{-1, -1};
        std::array<int, 2> out{-1, -1};
        std::array<int, 2> err{-1, -1};
        if (!Pipe(true, exec) || !Pipe(streams.inputPipe, in) || !Pipe(streams.output, out) ||
            !Pipe(streams.errors, err)) {
            return;
        }
        const int input = streams.inputPipe ? in[0] : streams.input;
        pid_ = ::fork();
        if (pid_ == 0) { // only async-signal-safe calls from here
            if ((!folder.empty() && ::chdir(folder.c_str()) != 0) ||
                (input >= 0 && ::dup2(input, STDIN_FILENO) < 0) ||
                (out[1] >= 0 && ::dup2(out[1], STDOUT_FILENO) < 0) ||
                (err[1] >= 0 && ::dup2(err[1], STDERR_FILENO) < 0)) {
                ::_exit(126);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        for (const int end : {exec[1], in[0], out[1], err[1]}) {
            Close(end);
        }
        char ignored = 0;
        while (pid_ > 0 && ::read(exec[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        Close(exec[0]);
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int end : {input_, output_, errors_}) {
            Close(end);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }

    // Waits until the program handles signal itself, so that sending it then
    // tests the handler and not the default action. False if it ends first.
    bool WaitUntilCatching(int signal) {
        const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
        return WaitFor([&] {
                   if (Ended()) {
                       return true; // it catches nothing any more
                   }
                   std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
                   for (std::string line; std::getline(status, line);) {
                       if (line.starts_with("SigCgt:")) {
                           return (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
                       }
                   }
                   return true; // gone
               }) &&
               !Ended();
    }

    // Reads the captured stderr until a line holding Text has come: true then,
    // false when the program closed it first (it ended). Every line read stays
    // in ErrorText; the next wait looks after this line.
    bool WaitForErrorLine(std::string_view Text) {
        for (;;) {
            if (const auto at = errorText_.find(Text, errorSeen_); at != std::string::npos) {
                const auto end = errorText_.find('\n', at);
                errorSeen_ = end == std::string::npos ? errorText_.size() : end;
                return true;
            }
            std::array<char, 4096> bytes{};
            const std::size_t count = ReadSome(errors_, bytes);
            if (count == 0) {
                return false;
            }
            errorText_.append(bytes.data(), count);
        }
    }
    const std::string& ErrorText() const { return errorText_; }

    // Writes to the program's stdin pipe: false when it is closed (the program
    // ended). SIGPIPE is blocked meanwhile, and one the write raised is taken
    // back, so that the test goes on to report it.
    bool Send(std::string_view Text) const {
        sigset_t pipe{};
        sigset_t before{};
        sigset_t pending{};
        ::sigemptyset(&pipe);
        ::sigaddset(&pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe, &before);
        ::sigpending(&pending);
        const bool wasPending = ::sigismember(&pending, SIGPIPE) == 1;
        bool sent = input_ >= 0;
        for (std::size_t done = 0; sent && done < Text.size();) {
            const auto count = ::write(input_, Text.data() + done, Text.size() - done);
            sent = count > 0 || (count < 0 && errno == EINTR);
            done += count > 0 ? static_cast<std::size_t>(count) : 0;
        }
        if (!sent && errno == EPIPE && !wasPending) {
            const timespec now{};
            while (::sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return sent;
    }
    // Bytes from the stdout pipe (a recorder's samples): up to Out.size(), fewer
    // at its end.
    std::size_t Read(std::span<char> Out) const {
        std::size_t got = 0;
        for (std::size_t count = 1; got < Out.size() && count > 0; got += count) {
            count = ReadSome(output_, Out.subspan(got));
        }
        return got;
    }

    void Signal(int signal) const { ::kill(pid_, signal); }

    // The exit status, or 128 plus the signal that killed it; none if it did
    // not end within a generous deadline.
    std::optional<int> Wait() {
        WaitFor([&] { return Ended(); });
        return status_;
    }

private:
    static std::vector<char*> Pointers(const std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        pointers.reserve(strings.size() + 1);
        for (const auto& string : strings) {
            pointers.push_back(const_cast<char*>(string.c_str()));
        }
        pointers.push_back(nullptr);
        return pointers;
    }
    static bool Pipe(bool Wanted, std::array<int, 2>& Ends) {
        return !Wanted || ::pipe2(Ends.data(), O_CLOEXEC) == 0;
    }
    static void Close(int End) {
        if (End >= 0) {
            ::close(End);
        }
    }
    // What comes next on a pipe, waited for with a deadline against a hang; 0
    // at its end.
    static std::size_t ReadSome(int End, std::span<char> Out) {
        for (;;) {
            pollfd ready{.fd = End, .events = POLLIN, .revents = 0};
            if (End < 0 || ::poll(&ready, 1, 60'000) <= 0) {
                return 0;
            }
            const auto count = ::read(End, Out.data(), Out.size());
            if (count >= 0 || errno != EINTR) {
                return count > 0 ? static_cast<std::size_t>(count) : 0;
            }
        }
    }

    bool Ended() {
        if (pid_ <= 0) {
            return true; // never started
        }
        int status = 0;
        if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return status_.has_value();
    }

    // A deadline against a hang, not a measurement.
    template <typename Done> static bool WaitFor(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
    int input_ = -1;  // writing end of the stdin pipe
    int output_ = -1; // reading end of the stdout pipe
    int errors_ = -1; // reading end of the stderr pipe
    std::string errorText_;
    std::size_t errorSeen_ = 0; // where the next wait for a line looks
};

} // namespace vorlane::test

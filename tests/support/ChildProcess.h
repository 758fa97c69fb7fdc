#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorlane::test {

// A program run by a test in a folder of its own, with the test's environment
// plus some variables. Killed and reaped if the test leaves it running. Its
// stderr is the test's, or a pipe the test reads lines from: what the program
// reports there is the event a test waits for.
class ChildProcess {
public:
    enum class Errors { Shared, Captured };

    ChildProcess(const std::vector<std::string>& args, const std::string& folder,
                 const std::vector<std::string>& environment, int input = -1,
                 Errors errors = Errors::Shared) {
        std::vector<std::string> variables(environment);
        for (char** variable = environ; *variable != nullptr; ++variable) {
            variables.emplace_back(*variable);
        }
        std::vector<char*> argv = Pointers(args);
        std::vector<char*> envp = Pointers(variables);
        // Closed by a successful exec: until then the child is a copy of the test,
        // with the test's signal handlers.
        std::array<int, 2> exec{-1, -1};
        if (::pipe2(exec.data(), O_CLOEXEC) != 0) {
            return;
        }
        std::array<int, 2> stderrPipe{-1, -1};
        if (errors == Errors::Captured && ::pipe2(stderrPipe.data(), O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) { // only async-signal-safe calls from here
            if (::chdir(folder.c_str()) != 0 || (input >= 0 && ::dup2(input, STDIN_FILENO) < 0) ||
                (stderrPipe[1] >= 0 && ::dup2(stderrPipe[1], STDERR_FILENO) < 0)) {
                ::_exit(126);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(exec[1]);
        char ignored = 0;
        while (pid_ > 0 && ::read(exec[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        ::close(exec[0]);
        if (stderrPipe[1] >= 0) {
            ::close(stderrPipe[1]);
            errors_ = stderrPipe[0];
        }
    }
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (errors_ >= 0) {
            ::close(errors_);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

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

    // Reads the captured stderr until a line starting with Start has come: true
    // then, false when the program closed it first (it ended).
    bool WaitForErrorLine(std::string_view Start) {
        for (;;) {
            for (auto end = errorText_.find('\n'); end != std::string::npos;
                 end = errorText_.find('\n')) {
                const std::string line = errorText_.substr(0, end);
                errorText_.erase(0, end + 1);
                if (line.starts_with(Start)) {
                    return true;
                }
            }
            if (!ReadErrors()) {
                return false;
            }
        }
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

    // One read of what the program wrote to stderr; false at its end, or when
    // nothing comes within a generous deadline against a hang.
    bool ReadErrors() {
        pollfd ready{.fd = errors_, .events = POLLIN, .revents = 0};
        if (errors_ < 0 || ::poll(&ready, 1, 60'000) <= 0) {
            return false;
        }
        std::array<char, 4096> bytes{};
        const auto count = ::read(errors_, bytes.data(), bytes.size());
        if (count <= 0) {
            return count < 0 && errno == EINTR;
        }
        errorText_.append(bytes.data(), static_cast<std::size_t>(count));
        return true;
    }

    bool Ended() {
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
    int errors_ = -1;       // the captured stderr's reading end
    std::string errorText_; // read but not yet taken as lines
};

} // namespace vorlane::test

#pragma once

#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlane::test {

// A program with its standard streams on pipes the test reads and writes.
// Killed and reaped if the test leaves it running.
class Piped {
public:
    Piped(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
        std::array<int, 2> in{-1, -1};
        std::array<int, 2> out{-1, -1};
        std::array<int, 2> err{-1, -1};
        if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0 ||
            ::pipe2(err.data(), O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<std::string> variables(environment);
        for (char** variable = environ; *variable != nullptr; ++variable) {
            variables.emplace_back(*variable);
        }
        auto argv = Pointers(args);
        auto envp = Pointers(variables);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Piped() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {in_, out_, err_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Piped(const Piped&) = delete;
    Piped& operator=(const Piped&) = delete;

    bool Started() const { return pid_ > 0; }
    void Send(std::string_view text) const {
        [[maybe_unused]] const auto written = ::write(in_, text.data(), text.size());
    }
    // Bytes from stdout (a recorder's samples): up to out.size(), fewer at its end.
    std::size_t Read(std::span<char> out) const { return ReadAll(out_, out); }
    // Reads stderr until a line holds text; false when it ends first. The
    // lines read are kept.
    bool WaitForLine(std::string_view text) {
        for (;;) {
            if (const auto at = errText_.find(text, errSeen_); at != std::string::npos) {
                errSeen_ = errText_.find('\n', at);
                errSeen_ = errSeen_ == std::string::npos ? errText_.size() : errSeen_;
                return true;
            }
            std::array<char, 512> chunk{};
            const std::size_t got = ReadSome(err_, chunk);
            if (got == 0) {
                return false;
            }
            errText_.append(chunk.data(), got);
        }
    }
    const std::string& ErrText() const { return errText_; }
    // The exit status, or 128 plus the signal that killed it.
    std::optional<int> Wait() {
        int status = 0;
        if (!status_ && ::waitpid(pid_, &status, 0) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return status_;
    }
    void Signal(int signal) const { ::kill(pid_, signal); }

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
    // What comes next, waited for with a deadline against a hang (not a
    // measurement); 0 at the end.
    static std::size_t ReadSome(int fd, std::span<char> out) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 60'000) <= 0) {
            return 0;
        }
        const auto n = ::read(fd, out.data(), out.size());
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    static std::size_t ReadAll(int fd, std::span<char> out) {
        std::size_t got = 0;
        for (std::size_t n = 1; got < out.size() && n > 0; got += n) {
            n = ReadSome(fd, out.subspan(got));
        }
        return got;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string errText_;
    std::size_t errSeen_ = 0;
    std::optional<int> status_;
};

// A PulseAudio server of the test's own, in user mode, with two null sinks
// ("First", the default, and "Second"), reached through its own runtime
// folder; stopped with the test.
class SoundServer {
public:
    explicit SoundServer(const TempFolder& folder) : folder_(folder) {
        // The daemon, once it forks away, stays the test's child to reap.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::filesystem::create_directories(folder_.Path("home/.config/pulse"));
        std::filesystem::create_directories(folder_.Path("run"));
        std::ofstream(folder_.Path("home/.config/pulse/client.conf")) << "autospawn = no\n";
        started_ = Start();
    }
    ~SoundServer() { Stop(); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    static bool Installed() {
        return std::filesystem::exists("/usr/bin/pulseaudio") &&
               std::filesystem::exists("/usr/bin/parec") &&
               std::filesystem::exists("/usr/bin/pactl");
    }
    bool Running() const { return started_; }

    // What a client of this server needs, SDL's driver included.
    std::vector<std::string> Environment() const {
        return {"XDG_RUNTIME_DIR=" + folder_.Path("run"), "HOME=" + folder_.Path("home"),
                "PULSE_RUNTIME_PATH=" + folder_.Path("run/pulse"), "SDL_AUDIODRIVER=pulseaudio"};
    }

    // -D returns once the server is ready (or has failed).
    bool Start() {
        Piped daemon(
            {"/usr/bin/pulseaudio", "-D", "-n", "--exit-idle-time=-1", "--disallow-exit",
             "--disable-shm=yes", "--use-pid-file=yes",
             "--log-target=file:" + folder_.Path("server.log"), "-L",
             "module-native-protocol-unix auth-anonymous=1", "-L",
             "module-null-sink sink_name=first sink_properties=device.description=First", "-L",
             "module-null-sink sink_name=second sink_properties=device.description=Second"},
            Environment());
        if (!daemon.Started() || daemon.Wait() != 0) {
            return false;
        }
        std::ifstream pidFile(folder_.Path("run/pulse/pid"));
        pidFile >> pid_;
        return pid_ > 0;
    }
    // As a crash would: at once, nothing said to the clients.
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            std::filesystem::remove(folder_.Path("run/pulse/pid"));
            pid_ = -1;
        }
    }

    // Runs pactl against the server; its exit status.
    std::optional<int> Control(const std::vector<std::string>& args) const {
        std::vector<std::string> command{"/usr/bin/pactl"};
        command.insert(command.end(), args.begin(), args.end());
        Piped pactl(command, Environment());
        return pactl.Wait();
    }

    // The sink's monitor as raw 16-bit stereo at 44.1 kHz, in 50 ms fragments
    // (with less, a busy machine may make the server drop some).
    std::unique_ptr<Piped> Record(const std::string& sink) const {
        return std::make_unique<Piped>(
            std::vector<std::string>{"/usr/bin/parec", "--latency-msec=10", "-d", sink + ".monitor",
                                     "--format=s16le", "--rate=44100", "--channels=2", "--raw"},
            Environment());
    }

private:
    const TempFolder& folder_;
    bool started_ = false;
    pid_t pid_ = -1;
};

} // namespace vorlane::test

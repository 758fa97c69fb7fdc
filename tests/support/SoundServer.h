#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::test {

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
        ChildProcess daemon(
            {"/usr/bin/pulseaudio", "-D", "-n", "--exit-idle-time=-1", "--disallow-exit",
             "--disable-shm=yes", "--use-pid-file=yes",
             "--log-target=file:" + folder_.Path("server.log"), "-L",
             "module-native-protocol-unix auth-anonymous=1", "-L",
             "module-null-sink sink_name=first sink_properties=device.description=First", "-L",
             "module-null-sink sink_name=second sink_properties=device.description=Second"},
            "", Environment());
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

    // SIGSTOP makes it hang as a server can: connections stay open, nothing
    // is drained; SIGCONT lets it go on.
    void Signal(int signal) const { ::kill(pid_, signal); }

    // Runs pactl against the server; its exit status.
    std::optional<int> Control(const std::vector<std::string>& args) const {
        std::vector<std::string> command{"/usr/bin/pactl"};
        command.insert(command.end(), args.begin(), args.end());
        ChildProcess pactl(command, "", Environment());
        return pactl.Wait();
    }

    // The sink's monitor as raw 16-bit stereo at 44.1 kHz, returned once it
    // records (its first 10 ms read), so that a stream started next is heard
    // from its first frame.
    std::unique_ptr<ChildProcess> Record(const std::string& sink) const {
        auto recorder = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/parec", "--latency-msec=10", "-d", sink + ".monitor",
                                     "--format=s16le", "--rate=44100", "--channels=2", "--raw"},
            "", Environment(), ChildStreams{.output = true});
        std::array<char, 4 * 441> first{};
        recorder->Read(first);
        return recorder;
    }

private:
    const TempFolder& folder_;
    bool started_ = false;
    pid_t pid_ = -1;
};

// Reads a recording of a sink until it hears sound; false at its end.
inline bool HearsSound(const ChildProcess& recorder) {
    std::array<char, 4 * 441> chunk{};
    for (;;) {
        const std::size_t got = recorder.Read(chunk);
        if (got == 0) {
            return false;
        }
        if (std::any_of(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got),
                        [](char byte) { return byte != 0; })) {
            return true;
        }
    }
}

} // namespace vorlane::test

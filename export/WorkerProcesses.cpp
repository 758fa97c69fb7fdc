/*
 * Runs jobs in forked processes, a limited number at a time, and tells their progress and results
 * to a WorkerEvents in the caller's process. A child writes framed messages into its own pipe; the
 * parent polls the pipes, gathers the bytes for each worker and acts on every complete message. A
 * worker leaves the list once its pipe has closed and it has been reaped. An exception ends the
 * whole run, and RunningWorkers then kills and reaps those still listed.
 */
#include "export/WorkerProcesses.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlane {
namespace {

constexpr char kProgress = 'p';
constexpr char kResult = 'r';
constexpr char kError = 'e';
// The longest single wait, so that events.Poll gets its turn even while no worker writes.
constexpr int kPollMs = 100;
// One byte of kind and four of length make 5, so a progress message with its 8-byte value takes
// 13.
constexpr std::size_t kHeaderSize = 1 + sizeof(std::uint32_t);

[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// One message: its kind, its length, its bytes.
void Send(int fd, char kind, std::string_view payload) {
    // Every header byte starts as the kind; the length then overwrites the last four, in the
    // machine's byte order.
    std::string message(kHeaderSize, kind);
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::memcpy(message.data() + 1, &length, sizeof length);
    message.append(payload);
    std::string_view left = message;
    // A signal can cut a long write short, so the loop goes on with what is left.
    while (!left.empty()) {
        const auto written = write(fd, left.data(), left.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            ThrowSystemError("cannot report to the exporting process");
        }
        left.remove_prefix(static_cast<std::size_t>(written));
    }
}

// How a worker that sent no result ended.
std::string EndOf(int status) {
    if (WIFSIGNALED(status)) {
        return "the worker process was killed by signal " + std::to_string(WTERMSIG(status)) +
               " (" + strsignal(WTERMSIG(status)) + ")";
    }
    return "the worker process exited with status " + std::to_string(WEXITSTATUS(status)) +
           " without a result";
}

struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::size_t index = 0;
    bool counted = true;  // holds a place in the run's width
    std::string received; // bytes not yet parsed
    // Optional, so that an empty result still counts as one.
    std::optional<std::string> result;
    bool finished = false; // its result told
    std::optional<std::string> error;
};

// The workers still running; whatever ends a run early kills and reaps them.
class RunningWorkers {
public:
    RunningWorkers() = default;
    ~RunningWorkers() {
        for (auto& worker : workers_) {
            // Workers ignore SIGINT and SIGTERM, so only SIGKILL keeps the wait below from lasting
            // as long as the job.
            kill(worker.pid, SIGKILL);
            close(worker.fd);
            waitpid(worker.pid, nullptr, 0);
        }
    }
    RunningWorkers(const RunningWorkers&) = delete;
    RunningWorkers& operator=(const RunningWorkers&) = delete;

    std::vector<Worker>& All() { return workers_; }
    // Reaps a worker whose pipe has closed; returns its exit status.
    int Reap(std::size_t position) {
        auto& worker = workers_[position];
        close(worker.fd);
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
    void Remove(std::size_t position) {
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(position));
    }

private:
    std::vector<Worker> workers_;
};

[[noreturn]] void RunChild(int fd, pid_t parent, std::size_t index,
                           const WorkerProcesses::Job& job) {
    // The kernel sends this signal only for a parent that dies after the call, hence the check of
    // the parent's pid that follows.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(1); // the parent died before the line above
    }
    // Ctrl+C reaches the whole process group; the workers leave it to the parent, which kills them
    // when its run ends early.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    const WorkerReport report(fd);
    int status = 0;
    try {
        Send(fd, kResult, job(index, report));
    } catch (const std::exception& error) {
        status = 1;
        try {
            Send(fd, kError, error.what());
        } catch (const std::exception&) {
            // Nobody listens: the exit status says what it can.
        }
    } catch (...) {
        status = 1;
    }
    _exit(status); // no destructors or exit handlers: they belong to the parent's state
}

// A worker forked to run job index, and the pipe it reports through.
void StartWorker(std::vector<Worker>& workers, std::size_t index, bool counted,
                 const WorkerProcesses::Job& job) {
    std::array<int, 2> pipeFds{};
    // O_CLOEXEC keeps the pipe out of programs started by exec; a forked worker still inherits it.
    if (pipe2(pipeFds.data(), O_CLOEXEC) != 0) {
        ThrowSystemError("cannot make a pipe for a worker process");
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        RunChild(pipeFds[1], parent, index, job);
    }
    // The parent's copy of the write end must be closed before the next fork. A later worker would
    // otherwise inherit it, and this pipe would not read as ended while that worker lived.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        ThrowSystemError("cannot start a worker process");
    }
    // Only a process that did start gets an entry: a kill with the default pid of -1 would go to
    // every process the user may signal.
    auto& worker = workers.emplace_back();
    worker.pid = pid;
    worker.fd = pipeFds[0];
    worker.index = index;
    worker.counted = counted;
}

// Takes the complete messages off the front of a worker's bytes.
void Parse(Worker& worker, WorkerEvents& events) {
    // A read can end in the middle of a message. With 20 bytes received and 13-byte messages, one
    // is taken and 7 bytes stay until more arrive.
    while (worker.received.size() >= kHeaderSize) {
        std::uint32_t length = 0;
        std::memcpy(&length, worker.received.data() + 1, sizeof length);
        if (worker.received.size() < kHeaderSize + length) {
            return;
        }
        const char kind = worker.received[0];
        std::string payload = worker.received.substr(kHeaderSize, length);
        worker.received.erase(0, kHeaderSize + length);
        // A progress message of another size, or a message of an unknown kind, is dropped without
        // an error.
        if (kind == kProgress && payload.size() == sizeof(std::uint64_t)) {
            std::uint64_t value = 0;
            std::memcpy(&value, payload.data(), sizeof value);
            events.Progress(worker.index, value);
        } else if (kind == kResult) {
            worker.result = std::move(payload);
        } else if (kind == kError) {
            worker.error = std::move(payload);
        }
    }
}

// Reads what worker i has sent; its result frees its place in the width at
// once (tearing its memory down takes a while), its end reaps it.
void HearFrom(RunningWorkers& running, std::size_t i, const WorkerProcesses::JobName& name,
              WorkerEvents& events) {
    const auto fail = [&name](const Worker& worker, const std::string& reason) {
        throw std::runtime_error(name(worker.index) + ": " + reason);
    };
    // A reference into the vector, good only until Remove erases the entry.
    auto& worker = running.All()[i];
    std::array<char, 65536> buffer{};
    const auto got = read(worker.fd, buffer.data(), buffer.size());
    if (got < 0) {
        if (errno == EINTR) {
            return;
        }
        ThrowSystemError("cannot read from a worker process");
    }
    worker.received.append(buffer.data(), static_cast<std::size_t>(got));
    Parse(worker, events);
    if (worker.error) {
        events.Poll(); // a cancel comes first
        fail(worker, *worker.error);
    }
    // Moving the string out leaves the optional set, so finished is what keeps a later read from
    // telling the result again.
    if (worker.result && !worker.finished) {
        worker.finished = true;
        worker.counted = false;
        events.Finished(worker.index, std::move(*worker.result));
    }
    // A read of 0 bytes means that the write end is closed, so the worker is ending and Reap can
    // wait for it.
    if (got > 0) {
        return;
    }
    // The entry must be gone before Poll or fail can throw, or the destructor of RunningWorkers
    // would signal a pid already reaped and close its descriptor twice. The moved copy keeps the
    // index for the error's text.
    const int status = running.Reap(i);
    const Worker done = std::move(worker);
    running.Remove(i);
    events.Poll(); // a worker killed with its caller's process group is a cancel
    // A worker whose result has been told still fails the run if a signal or a non-zero status
    // ended it.
    if (!done.finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(done, EndOf(status));
    }
}

} // namespace

void WorkerReport::Progress(std::uint64_t value) const {
    Send(fd_, kProgress, {reinterpret_cast<const char*>(&value), sizeof value});
}

std::vector<std::size_t> WorkerProcesses::InOrder(std::size_t count) {
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

// The first beside jobs of order start at once and take no place in the width. With 10 jobs,
// beside 2 and width 4, two start, then four of the other eight; each result lets another begin.
void WorkerProcesses::Run(std::span<const std::size_t> order, std::size_t width,
                          const JobName& name, const Job& job, WorkerEvents& events,
                          std::size_t beside) {
    RunningWorkers running;
    auto& workers = running.All();
    beside = std::min(beside, order.size());
    std::vector<std::size_t> waiting(order.begin() + static_cast<std::ptrdiff_t>(beside),
                                     order.end());
    const auto start = [&](std::size_t index, bool counted) {
        StartWorker(workers, index, counted, job);
        events.Started(index);
    };
    for (std::size_t i = 0; i < beside; ++i) {
        start(order[i], false);
    }
    const auto busy = [&workers] {
        return static_cast<std::size_t>(std::ranges::count_if(workers, &Worker::counted));
    };
    while (!waiting.empty() || !workers.empty()) {
        // A width of 0 counts as 1, since otherwise the waiting jobs would never start and the
        // loop would not end.
        while (!waiting.empty() && busy() < std::max<std::size_t>(width, 1)) {
            // Next answers with a position in waiting, not a job index; one past the end is taken
            // as the last.
            const auto at = std::min(events.Next(waiting), waiting.size() - 1);
            const auto index = waiting[at];
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(at));
            start(index, true);
        }
        events.Poll();
        std::vector<pollfd> fds;
        fds.reserve(workers.size());
        for (const auto& worker : workers) {
            fds.push_back({.fd = worker.fd, .events = POLLIN, .revents = 0});
        }
        if (poll(fds.data(), fds.size(), kPollMs) < 0) {
            if (errno == EINTR) {
                continue; // a signal: Poll looks at it
            }
            ThrowSystemError("cannot wait for the worker processes");
        }
        // HearFrom may erase worker i, so going from last to first keeps the lower positions of
        // fds and workers in step.
        for (std::size_t i = fds.size(); i-- > 0;) {
            // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and it
            // takes a read to find its end.
            if (fds[i].revents != 0) {
                HearFrom(running, i, name, events);
            }
        }
    }
}

} // namespace vorlane

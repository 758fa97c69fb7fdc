#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// What a job running in a worker process tells the process that forked it.
class WorkerReport {
public:
    explicit WorkerReport(int fd) : fd_(fd) {}
    void Progress(std::uint64_t value) const;
    int Fd() const { return fd_; } // the pipe to the forking process

private:
    int fd_;
};

// What the forking process hears of the jobs, on its own thread.
class WorkerEvents {
public:
    virtual ~WorkerEvents() = default;
    virtual void Started(std::size_t index) = 0;
    virtual void Progress(std::size_t index, std::uint64_t value) = 0;
    // The job's result, as it returned it, as soon as it is in (its worker
    // may still be ending; its place goes to the next job).
    virtual void Finished(std::size_t index, std::string result) = 0;
    // Called between reports, at least every 100 ms: throws to stop every job.
    virtual void Poll() = 0;
    // Which of the jobs waiting (in the run's order; never empty) starts next,
    // as an offset into Waiting: the first unless told otherwise.
    virtual std::size_t Next(std::span<const std::size_t> /*Waiting*/) { return 0; }
};

// Runs the jobs numbered in `order`, each in a process forked from this one,
// at most `width` at a time besides its first `beside`, which start at once;
// the others start in that order, unless the events pick another. A fork shares the caller's loaded
// state copy-on-write and gets an engine of its own (the engine is one per
// process), so a job gives the same result whichever process runs it and
// whichever jobs ran before. A job's exception, or a worker that dies, ends
// the run with std::runtime_error (the job's message, or how the worker
// ended, prefixed with the job's name, `name` of its number); any exception, also one
// from the events, kills and reaps every worker still running. Workers ignore
// SIGINT and SIGTERM (the caller cancels them) and die with the caller. Call
// only while this process runs no other thread that a worker could need.
class WorkerProcesses {
public:
    using Job = std::function<std::string(std::size_t index, const WorkerReport& report)>;
    using JobName = std::function<std::string(std::size_t index)>;
    static void Run(std::span<const std::size_t> order, std::size_t width, const JobName& name,
                    const Job& job, WorkerEvents& events, std::size_t beside = 0);
    // 0..count-1.
    static std::vector<std::size_t> InOrder(std::size_t count);
};

} // namespace vorlane

/*
 * Runs small jobs through WorkerProcesses::Run and checks what comes back: the starts, the
 * progress, the results and the error that ends a run. A job runs in a worker process, so what it
 * changes in memory does not reach the test; it answers by its returned string, its report, an
 * exception or a pipe opened before the run. The events object stays in the test's process, and
 * the expectations read what it has gathered once Run is over.
 */
#include "export/WorkerProcesses.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace vorlane {
namespace {

// Keeps what the workers tell; Poll throws once told to.
class Collected final : public WorkerEvents {
public:
    void Started(std::size_t index) override { started.push_back(index); }
    // Values are added up, so each report counts as an increase and not as a new total.
    void Progress(std::size_t index, std::uint64_t value) override { progress[index] += value; }
    void Finished(std::size_t index, std::string result) override { results[index] = result; }
    // With stopAfterStarts at 0 the limit is off and the run goes on to its end.
    void Poll() override {
        if (stopAfterStarts != 0 && started.size() >= stopAfterStarts) {
            throw std::runtime_error("stopped");
        }
    }

    std::vector<std::size_t> started;
    std::map<std::size_t, std::uint64_t> progress;
    std::map<std::size_t, std::string> results;
    std::size_t stopAfterStarts = 0;
};

// The jobs start in the order given, as the longest first.
WorkerProcesses::JobName JobNamed(const std::string& what) {
    // Jobs count from 0 and names from 1, so job 2 of "track" is "track 3".
    return [what](std::size_t index) { return what + " " + std::to_string(index + 1); };
}

TEST(WorkerProcessesTest, EveryJobRunsInAProcessOfItsOwnAndReportsBack) {
    // Not in ascending order, so a run that sorted its jobs would fail the comparison with
    // started.
    const std::vector<std::size_t> order{3, 0, 4, 1, 2};
    for (const std::size_t width : {1U, 3U}) {
        Collected events;
        std::set<std::string> pids;
        WorkerProcesses::Run(
            order, width, JobNamed("job"),
            [](std::size_t index, const WorkerReport& report) {
                // Two reports from one job: job 3 tells 3 and then 1, and its sum must be 4, or
                // index + 1.
                report.Progress(index);
                report.Progress(1);
                return std::to_string(index) + ":" + std::to_string(getpid());
            },
            events);
        EXPECT_EQ(events.started, order);
        ASSERT_EQ(events.results.size(), 5U);
        for (const auto& [index, result] : events.results) {
            EXPECT_EQ(result.substr(0, result.find(':')), std::to_string(index));
            EXPECT_NE(result.substr(result.find(':') + 1), std::to_string(getpid()));
            pids.insert(result.substr(result.find(':') + 1));
            EXPECT_EQ(events.progress[index], index + 1);
        }
        // The set drops repeated ids, so five entries mean that no two jobs shared a process.
        EXPECT_EQ(pids.size(), 5U);
    }
}

TEST(WorkerProcessesTest, AFailingOrDyingWorkerEndsTheRunNamingItsJob) {
    struct Case {
        std::size_t failing;
        bool dies;
        std::string message;
    };
    // Job 2 throws, and its text comes back behind the job's name. Job 1 is killed and can send no
    // text, so the message gives the signal instead.
    for (const auto& test :
         std::vector<Case>{{2, false, "track 3: cannot write x: No space left on device"},
                           {1, true, "track 2: the worker process was killed by signal 9"}}) {
        Collected events;
        try {
            WorkerProcesses::Run(
                WorkerProcesses::InOrder(4), 2, JobNamed("track"),
                [&test](std::size_t index, const WorkerReport& /*report*/) {
                    if (index == test.failing && test.dies) {
                        raise(SIGKILL); // as a crash would end it
                    }
                    if (index == test.failing) {
                        throw std::runtime_error("cannot write x: No space left on device");
                    }
                    return std::string("ok");
                },
                events);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // Found at 0 means the error begins with the expected text; more may follow it.
            EXPECT_EQ(std::string(error.what()).find(test.message), 0U) << error.what();
        }
        // Only the failing job is looked at, since with a width of 2 the number of others finished
        // by then is not fixed.
        EXPECT_EQ(events.results.count(test.failing), 0U);
    }
}

// The events pick each next job; the job beside the width runs with the
// others: here it waits for the last job, so counted in a width of 1 it would
// never end.
TEST(WorkerProcessesTest, AJobBesideRunsBesideTheWidthAndTheEventsPickTheNext) {
    class LastFirst final : public WorkerEvents {
    public:
        void Started(std::size_t index) override { started.push_back(index); }
        void Progress(std::size_t /*index*/, std::uint64_t /*value*/) override {}
        void Finished(std::size_t index, std::string /*result*/) override {
            finished.push_back(index);
        }
        void Poll() override {}
        // Picks the last of the waiting jobs, so 0, 1 and 2 start as 2, 1, 0. At least one must be
        // waiting, as the subtraction would wrap round on an empty span.
        std::size_t Next(std::span<const std::size_t> waiting) override {
            return waiting.size() - 1;
        }
        std::vector<std::size_t> started;
        std::vector<std::size_t> finished;
    } events;
    // Opened before the run so that the workers have both ends.
    std::array<int, 2> fds{};
    ASSERT_EQ(pipe(fds.data()), 0);
    WorkerProcesses::Run(
        std::vector<std::size_t>{7, 0, 1, 2}, 1, JobNamed("job"),
        [&fds](std::size_t index, const WorkerReport& /*report*/) {
            char byte = 0;
            // Job 7 blocks in read while 2 and 1 pass through the single place of the width; then
            // job 0 starts and writes the byte that frees it.
            if ((index == 7 && read(fds[0], &byte, 1) != 1) ||
                (index == 0 && write(fds[1], &byte, 1) != 1)) {
                throw std::runtime_error("no pipe");
            }
            return std::string();
        },
        events, 1);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(events.started, (std::vector<std::size_t>{7, 2, 1, 0}));
    // Compared as sets, because once the byte is written either job 7 or job 0 may finish first.
    EXPECT_EQ(std::set<std::size_t>(events.finished.begin(), events.finished.end()),
              (std::set<std::size_t>{0, 1, 2, 7}));
}

// A cancel (Poll throws) kills the workers still running, however long their jobs.
TEST(WorkerProcessesTest, AnExceptionFromTheEventsStopsEveryWorker) {
    Collected events;
    // Two starts fill the width of 2, so Poll throws while the third job still waits, and started
    // stays at two.
    events.stopAfterStarts = 2;
    EXPECT_THROW(WorkerProcesses::Run(
                     WorkerProcesses::InOrder(3), 2, JobNamed("job"),
                     [](std::size_t /*index*/, const WorkerReport& /*report*/) {
                         pause(); // until killed
                         return std::string();
                     },
                     events),
                 std::runtime_error);
    EXPECT_EQ(events.started.size(), 2U);
    EXPECT_TRUE(events.results.empty());
}

} // namespace
} // namespace vorlane

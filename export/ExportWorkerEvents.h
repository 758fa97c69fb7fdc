#pragma once

#include "export/ExportSettings.h"
#include "export/WorkerProcesses.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vorlane {

// The workers' reports of an export's jobs, told its observer by track: a job
// renders or encodes a file of track TrackOf(job). Rendering is told as each
// job starts, encoding as the first job of a track starts; Done gets each
// job's result. The observer's cancel stops the workers.
class ExportWorkerEvents final : public WorkerEvents {
public:
    using JobDone = std::function<void(std::size_t job, const std::string& result)>;

    ExportWorkerEvents(ExportObserver& Observer, std::size_t Tracks, bool Encoding,
                       std::function<std::size_t(std::size_t)> TrackOf, JobDone Done);

    void Started(std::size_t index) override;
    void Progress(std::size_t index, std::uint64_t frames) override;
    void Finished(std::size_t index, std::string result) override;
    void Poll() override;

private:
    ExportObserver& observer_;
    std::size_t tracks_;
    bool encoding_;
    std::function<std::size_t(std::size_t)> trackOf_;
    JobDone done_;
    std::vector<bool> begun_;
};

// "WHAT N" for the job of track N (1-based), as a worker's failure names it.
WorkerProcesses::JobName TrackJob(std::string what);

} // namespace vorlane

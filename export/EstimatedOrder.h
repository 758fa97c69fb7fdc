#pragma once

#include "export/WorkerProcesses.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlane {

// A run of jobs whose lengths are known only once they have run, started the
// longest first as far as a job beside them estimates: that job (Estimator)
// reports the estimated length of each job of Estimated as a Progress, in
// that order, and each job that starts afterwards is the longest estimated of
// those waiting (the first waiting while none of them is). Inner hears of
// every job but the estimator; its failure ends the run as any job's does.
class EstimatedOrder final : public WorkerEvents {
public:
    EstimatedOrder(WorkerEvents& Inner, std::size_t Estimator, std::vector<std::size_t> Estimated);

    void Started(std::size_t index) override;
    void Progress(std::size_t index, std::uint64_t value) override;
    void Finished(std::size_t index, std::string result) override;
    void Poll() override { inner_.Poll(); }
    std::size_t Next(std::span<const std::size_t> Waiting) override;

private:
    WorkerEvents& inner_;
    std::size_t estimator_;
    std::vector<std::size_t> estimated_; // in the order the estimator reports them
    std::size_t told_ = 0;
    std::unordered_map<std::size_t, std::uint64_t> lengths_;
};

} // namespace vorlane

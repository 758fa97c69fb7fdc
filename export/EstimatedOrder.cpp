/*
 * Passes job events on to the inner receiver, but turns the estimator job's progress values into a
 * table of lengths that Next consults whenever a job is to be chosen.
 */
#include "export/EstimatedOrder.h"

#include <utility>

namespace vorlane {

EstimatedOrder::EstimatedOrder(WorkerEvents& Inner, std::size_t Estimator,
                               std::vector<std::size_t> Estimated)
    : inner_(Inner), estimator_(Estimator), estimated_(std::move(Estimated)) {}

void EstimatedOrder::Started(std::size_t index) {
    if (index != estimator_) {
        inner_.Started(index);
    }
}

void EstimatedOrder::Progress(std::size_t index, std::uint64_t value) {
    if (index != estimator_) {
        inner_.Progress(index, value);
    } else if (told_ < estimated_.size()) {
        // The value carries no job number, only its position tells which job it is for: the third
        // report belongs to estimated_[2].
        lengths_[estimated_[told_++]] = value;
    }
}

void EstimatedOrder::Finished(std::size_t index, std::string result) {
    if (index != estimator_) {
        inner_.Finished(index, std::move(result));
    }
}

std::size_t EstimatedOrder::Next(std::span<const std::size_t> Waiting) {
    std::size_t next = 0;
    bool known = false;
    for (std::size_t i = 0; i < Waiting.size(); ++i) {
        const auto length = lengths_.find(Waiting[i]);
        // Strictly greater, so of equal estimates the earlier waits least: lengths 5, 9, 9 give
        // position 1.
        if (length != lengths_.end() && (!known || length->second > lengths_[Waiting[next]])) {
            next = i;
            known = true;
        }
    }
    return next;
}

} // namespace vorlane

/*
 * Checks the two jobs of EstimatedOrder: choosing which waiting job starts next from the sizes an
 * estimator reports, and passing worker events on to an inner listener. The estimator's reports
 * carry no job number, so its n-th Progress call belongs to the n-th job in the constructor's
 * list. Next answers with a position in the waiting list, not with a job number.
 */
#include "export/EstimatedOrder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vorlane {
namespace {

// Records what gets through to the inner listener; the maps keep just the last value per job, so a
// repeated Progress or Finished would not show.
class Told final : public WorkerEvents {
public:
    void Started(std::size_t index) override { started.push_back(index); }
    void Progress(std::size_t index, std::uint64_t value) override { progress[index] = value; }
    void Finished(std::size_t index, std::string result) override { results[index] = result; }
    void Poll() override { ++polls; }

    std::vector<std::size_t> started;
    std::map<std::size_t, std::uint64_t> progress;
    std::map<std::size_t, std::string> results;
    int polls = 0;
};

constexpr std::size_t kEstimator = 9;

TEST(EstimatedOrderTest, TheLongestEstimatedOfTheWaitingStartsNext) {
    Told inner;
    EstimatedOrder order(inner, kEstimator, {2, 3, 4, 5});
    const std::vector<std::size_t> waiting{1, 2, 3, 4, 5};
    EXPECT_EQ(order.Next(waiting), 0U); // nothing estimated yet: the run's order
    order.Progress(kEstimator, 300);    // job 2
    EXPECT_EQ(order.Next(waiting), 1U); // the only one estimated beats those that are not
    order.Progress(kEstimator, 900);    // job 3
    order.Progress(kEstimator, 900);    // job 4: a tie keeps the run's order
    EXPECT_EQ(order.Next(waiting), 2U);
    EXPECT_EQ(order.Next(std::vector<std::size_t>{4, 5, 2}), 0U);
    order.Progress(kEstimator, 0); // job 5, estimated as nothing
    // Job 1 is not in the estimator's list, so it has no estimate at all; job 5's estimate of zero
    // still beats it.
    EXPECT_EQ(order.Next(std::vector<std::size_t>{1, 5}), 1U);
    order.Progress(kEstimator, 7000); // more reports than jobs: ignored
    EXPECT_EQ(order.Next(std::vector<std::size_t>{1, 5}), 1U);
}

TEST(EstimatedOrderTest, TheInnerEventsHearEveryJobButTheEstimator) {
    Told inner;
    EstimatedOrder order(inner, kEstimator, {1});
    order.Started(kEstimator);
    order.Started(1);
    order.Progress(kEstimator, 5);
    order.Progress(1, 40);
    order.Finished(kEstimator, "");
    order.Finished(1, "done");
    order.Poll();
    EXPECT_EQ(inner.started, std::vector<std::size_t>{1});
    EXPECT_EQ(inner.progress, (std::map<std::size_t, std::uint64_t>{{1, 40}}));
    EXPECT_EQ(inner.results, (std::map<std::size_t, std::string>{{1, "done"}}));
    EXPECT_EQ(inner.polls, 1);
}

} // namespace
} // namespace vorlane

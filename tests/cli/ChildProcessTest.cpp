#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vorlane {
namespace {

// Sending to a program that has ended fails and the test goes on (SIGPIPE
// would end the test's process); no SIGPIPE is left waiting for it either.
TEST(ChildProcessSend, ToAProgramThatEndedFailsWithoutASignal) {
    test::ChildProcess ended({"/bin/true"}, "", {}, {.inputPipe = true});
    ASSERT_EQ(ended.Wait(), 0);
    EXPECT_FALSE(ended.Send("q"));
    EXPECT_FALSE(ended.Send("q"));

    sigset_t pending{};
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(::sigismember(&pending, SIGPIPE), 0);
}

} // namespace
} // namespace vorlane

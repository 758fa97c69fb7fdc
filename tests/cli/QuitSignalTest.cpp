#include "tests/support/ChildProcess.h"
#include "tests/support/SoundtrackFixture.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>

namespace vorlane {
namespace {

// play ends cleanly on SIGINT, SIGTERM and SIGHUP: the sound stops, the
// terminal it put in single-key mode is restored, and the exit status names
// the signal as a shell would.
TEST(PlayQuitSignals, StopsRestoresTheTerminalAndReportsTheSignal) {
    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    auto endless = test::EndlessSequence("SP_4", 11);
    soundtrack.sequences = {endless};
    soundtrack.bank.Header(11, 7, soundtrack.Constant(4410, 3000));
    const auto archive = soundtrack.Write(temp);

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        int terminal = -1;
        int keyboard = -1;
        ASSERT_EQ(::openpty(&terminal, &keyboard, nullptr, nullptr, nullptr), 0);
        {
            test::ChildProcess play({VORLANE_CLI_PROGRAM, "play", archive, "SP_4"}, temp.Path(),
                                    {"SDL_AUDIODRIVER=dummy"}, keyboard);
            ASSERT_TRUE(play.WaitUntilCatching(signal));
            play.Signal(signal);
            EXPECT_EQ(play.Wait(), 128 + signal);
        }
        termios mode{};
        ASSERT_EQ(::tcgetattr(keyboard, &mode), 0);
        EXPECT_NE(mode.c_lflag & ICANON, 0U) << signal;
        EXPECT_NE(mode.c_lflag & ECHO, 0U) << signal;
        ::close(keyboard);
        ::close(terminal);
    }
}

} // namespace
} // namespace vorlane

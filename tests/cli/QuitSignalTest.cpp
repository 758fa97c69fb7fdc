#include "tests/support/ChildProcess.h"
#include "tests/support/CliRun.h"
#include "tests/support/SoundtrackFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <pty.h>
#include <string>
#include <termios.h>
#include <vector>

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
                                    {"SDL_AUDIODRIVER=dummy"}, {.input = keyboard});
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

// export stopped by SIGINT or SIGTERM reports the signal as a shell would and
// leaves no temporary; the next export removes what a killed one left, in any
// format.
TEST(ExportQuitSignals, StopsRemovesItsTemporariesAndReportsTheSignal) {
    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    // A 4 s record looping without end, exported for 1000 of its passes: the
    // render runs to the hour's cut, far longer than the signal takes to come.
    auto looping = test::OnceSound("HN_1", 2);
    looping.values.loopCount = tools::S32(-1);
    soundtrack.projectSounds = {looping};
    soundtrack.sequences = {test::OnceSequence("TO_1A_Full", 10)};
    soundtrack.bank.Header(2, 7, soundtrack.Constant(4 * 44100, 3000));
    soundtrack.bank.Header(10, 7, soundtrack.Constant(4410, 3000));
    const auto archive = soundtrack.Write(temp);
    const auto album = temp.Path("album");

    for (const int signal : {SIGINT, SIGTERM}) {
        test::ChildProcess run({VORLANE_CLI_PROGRAM, "export", archive, "HN_1", "-o", album,
                                "--cycles", "1000", "--progress", "lines"},
                               temp.Path(), {}, {.errors = true});
        // Reported once the signals are caught and the track's render has begun
        // (rendering to measure it, or to encode it at once).
        ASSERT_TRUE(run.WaitForErrorLine("progress "));
        run.Signal(signal);
        EXPECT_EQ(run.Wait(), 128 + signal);
        EXPECT_EQ(test::FilesIn(album), std::vector<std::string>{}) << signal;
    }

    // Left by exports that were killed: what this export writes and what others
    // would; other hidden files stay.
    for (const auto* name :
         {".track1.pcm.part", ".01 - HN_1.opus.part", ".07 - Old name.wav.part", ".notes.part"}) {
        temp.Write(std::string("album/") + name, "left");
    }
    ASSERT_EQ(test::RunCli({"export", archive, "TO_1A_Full", "-o", album}).code, 0);
    EXPECT_EQ(test::FilesIn(album), (std::vector<std::string>{".notes.part", "01 - TO_1A_Full.flac",
                                                              "Vorlane.m3u8", "cover.png"}));
}

} // namespace
} // namespace vorlane

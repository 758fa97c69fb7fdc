#include "tests/support/ChildProcess.h"
#include "tests/support/SoundtrackFixture.h"

#include <QtTest>

#include <fstream>
#include <sstream>

using namespace vorlane;

// The window on SIGTERM, SIGINT and SIGHUP: it closes as File > Quit does
// (the track list is saved) and ends with the status that names the signal.
class QuitSignalTest : public QObject {
    Q_OBJECT

private slots:
    void ClosesAsFileQuitDoesAndSavesTheTrackList() {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            test::TempFolder temp;
            test::SoundtrackArchive soundtrack;
            soundtrack.sequences = {test::OnceSequence("TO_1A_Full", 10)};
            soundtrack.bank.Header(10, 7, soundtrack.Constant(4410, 3000));
            soundtrack.Write(temp);
            {
                test::ChildProcess player({VORLANE_PLAYER_PROGRAM}, temp.Path(),
                                          {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy"});
                QVERIFY(player.WaitUntilCatching(signal));
                player.Signal(signal);
                QCOMPARE(player.Wait(), std::optional(128 + signal));
            }
            std::ostringstream saved;
            saved << std::ifstream(temp.Path("config.ini")).rdbuf();
            QVERIFY2(saved.str().find("[Tracks]") != std::string::npos, saved.str().c_str());
        }
    }
};

QTEST_MAIN(QuitSignalTest)
#include "QuitSignalTest.moc"

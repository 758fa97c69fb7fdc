// The window ends on SIGTERM, SIGINT and SIGHUP as File > Quit ends it: the
// exit status names the signal and the settings are saved.

#include "tests/app/InstalledPlayer.h"

#include <QTest>

#include <csignal>
#include <filesystem>

using namespace vorlane;

namespace {

using test::InstalledPlayer;

} // namespace

class QuitSignalTest : public QObject {
    Q_OBJECT

private slots:
    void signalsQuitAsFileQuitDoes() {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            const InstalledPlayer player;
            auto window = player.Start();
            QVERIFY(window.WaitUntilCatching(signal));
            window.Signal(signal);
            QCOMPARE(window.Wait(), std::optional<int>(128 + signal));

            const auto settings = test::ReadFile(player.Settings());
            QVERIFY2(settings.find("source=" + player.temp.Path("data/vorlane/")) !=
                         std::string::npos,
                     settings.c_str());
            QVERIFY2(settings.find(player.ownPlace) == std::string::npos, settings.c_str());
        }
    }

    // Settings the user made read-only cannot be saved: that is reported on
    // stderr, and no message box waits for a user who may not be there.
    void aSignalQuitsWithoutWaitingOnABox() {
        const InstalledPlayer player;
        std::filesystem::permissions(player.Settings(), std::filesystem::perms::owner_read);
        auto window = player.Start();
        QVERIFY(window.WaitUntilCatching(SIGTERM));
        window.Signal(SIGTERM);
        QCOMPARE(window.Wait(), std::optional<int>(128 + SIGTERM));
        QVERIFY(test::ReadFile(player.Settings()).find(player.ownPlace) != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(QuitSignalTest)
#include "QuitSignalTest.moc"

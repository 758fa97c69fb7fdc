// The window ends on SIGTERM, SIGINT and SIGHUP as File > Quit ends it: the
// exit status names the signal and the settings are saved; also while it
// plays through a sound server (how soon: bench/window_at_sink.py). Runs under
// dbus-run-session, for the media-player interface that starts the playing.

#include "tests/app/EventDeadline.h"
#include "tests/app/InstalledPlayer.h"
#include "tests/support/SoundServer.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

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

    // Playing through a real server the window still ends on SIGTERM (the
    // server's stream is closed on the way out).
    void aSignalQuitsWhilePlayingThroughASoundServer() {
        if (!test::SoundServer::Installed()) {
            QSKIP("no PulseAudio here (pulseaudio and pulseaudio-utils)");
        }
        const InstalledPlayer player;
        test::SoundServer server(player.temp);
        if (!server.Running()) {
            QSKIP("the PulseAudio server does not start here");
        }
        const QString name = QStringLiteral("org.mpris.MediaPlayer2.vorlane");
        QDBusServiceWatcher watcher(name, QDBusConnection::sessionBus(),
                                    QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
        auto recorder = server.Record("first");
        // The server's variables first: they are the ones the player finds.
        auto environment = server.Environment();
        const auto own = player.Environment(true);
        environment.insert(environment.end(), own.begin(), own.end());
        test::ChildProcess window({player.program}, player.temp.Path("work"), environment);
        QVERIFY(QTest::qWaitFor([&] { return !registered.isEmpty(); },
                                vorlane::testing::kEventDeadlineMs));
        QDBusInterface mpris(name, QStringLiteral("/org/mpris/MediaPlayer2"),
                             QStringLiteral("org.mpris.MediaPlayer2.Player"));
        QVERIFY(mpris.call(QStringLiteral("Play")).type() == QDBusMessage::ReplyMessage);
        QVERIFY(HearsSound(*recorder));

        QVERIFY(window.WaitUntilCatching(SIGTERM));
        window.Signal(SIGTERM);
        QCOMPARE(window.Wait(), std::optional<int>(128 + SIGTERM));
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

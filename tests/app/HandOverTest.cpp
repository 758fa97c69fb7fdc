// Runs under dbus-run-session: a player runs and plays; later starts hand it
// files. Only an archive that passes the start-up check replaces its archive;
// for any other file the later start says why and fails, and the running player
// plays on.

#include "tests/app/EventDeadline.h"
#include "tests/app/InstalledPlayer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>


using namespace vorlane;

namespace {

const QString MprisName = QStringLiteral("org.mpris.MediaPlayer2.vorlane");
const QString MprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

QString PlaybackStatus() {
    QDBusInterface player(MprisName, MprisPath, PlayerInterface);
    return player.property("PlaybackStatus").toString();
}

} // namespace

class HandOverTest : public QObject {
    Q_OBJECT

private:
    // A later start on File, its stderr kept in a file: the exit status and that text.
    std::pair<std::optional<int>, std::string> StartAgain(const std::string& File) {
        const std::string errors = player.temp.Path("errors.txt");
        test::ChildProcess later(
            {"/bin/sh", "-c", R"(exec "$0" -- "$1" 2>"$2")", player.program, File, errors},
            player.temp.Path("work"), player.Environment(true));
        const auto status = later.Wait();
        return {status, test::ReadFile(errors)};
    }

    // Waits for the player's media-player name to be taken (again).
    static bool WaitForPlayer(QSignalSpy& Registered, qsizetype Times) {
        return QTest::qWaitFor([&] { return Registered.size() >= Times; },
                               vorlane::testing::kEventDeadlineMs);
    }

    test::InstalledPlayer player;

private slots:
    void aBadFileLeavesTheRunningPlayerPlaying() {
        QDBusServiceWatcher watcher(MprisName, QDBusConnection::sessionBus(),
                                    QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
        auto first = player.Start({}, true);
        QVERIFY(WaitForPlayer(registered, 1));
        QDBusInterface mpris(MprisName, MprisPath, PlayerInterface);
        QVERIFY(mpris.call(QStringLiteral("Play")).type() == QDBusMessage::ReplyMessage);
        QCOMPARE(PlaybackStatus(), QStringLiteral("Playing"));

        const std::string folder = player.temp.Path("bad");
        std::filesystem::create_directories(folder);
        ::mkfifo((folder + "/pipe.vlb").c_str(), 0600);
        const std::string sparse = player.temp.Write("bad/sparse.vlb", "");
        std::filesystem::resize_file(sparse, std::uintmax_t{2} << 30U);
        // The game's localized archive is refused by the check: a signature it does not know.
        auto localized = test::InstalledPlayer::Archive().Build();
        localized.at(4) = std::byte{'u'};
        const struct {
            std::string file;
            std::string reason;
        } cases[] = {
            {folder + "/absent.vlb", "the file does not exist"},
            {folder, "it is a folder"},
            {folder + "/pipe.vlb", "it is not a regular file"},
            {"/dev/zero", "it is not a regular file"},
            {sparse, "it is not a sound archive of Vorlane"},
            {folder + "/" + std::string(300, 'x'), "the file name is too long"},
            {player.temp.Write("bad/sound.vlb", localized), "it is not a sound archive of Vorlane"},
        };
        for (const auto& c : cases) {
            const auto [status, errors] = StartAgain(c.file);
            QCOMPARE(status, std::optional<int>(1));
            QVERIFY2(errors.find(c.reason) != std::string::npos, errors.c_str());
            QCOMPARE(PlaybackStatus(), QStringLiteral("Playing"));
        }

        // Asked directly over the bus (a desktop), the player checks the file
        // too, tells the user in a notice that blocks nothing and plays on.
        QDBusInterface application(QStringLiteral(VORLANE_APP_ID),
                                   QStringLiteral("/org/vorlane/Player"),
                                   QStringLiteral("org.freedesktop.Application"));
        const QDBusMessage asked = application.call(
            QStringLiteral("Open"), QStringList{QStringLiteral("file:///dev/zero")}, QVariantMap());
        QVERIFY(asked.type() == QDBusMessage::ReplyMessage);
        QCOMPARE(PlaybackStatus(), QStringLiteral("Playing"));

        // An archive with a Latin-1 byte in its name replaces the running one:
        // the player starts again on it and plays.
        const std::string latin1 =
            test::InstalledPlayer::Archive().Write(player.temp, "other/caf\xe9.vlb");
        const auto [status, errors] = StartAgain(latin1);
        QCOMPARE(status, std::optional<int>(0));
        QVERIFY(WaitForPlayer(registered, 2));
        QVERIFY(mpris.call(QStringLiteral("Play")).type() == QDBusMessage::ReplyMessage);
        QCOMPARE(PlaybackStatus(), QStringLiteral("Playing"));
        first.Signal(SIGTERM);
        QCOMPARE(first.Wait(), std::optional<int>(128 + SIGTERM));
    }
};

QTEST_GUILESS_MAIN(HandOverTest)
#include "HandOverTest.moc"

// Runs under dbus-run-session: two starts of the player on one session bus,
// each on a connection of its own, and the command line that decides them.
#include "app/SingleInstance.h"
#include "app/CommandLine.h"
#include "tests/app/EventDeadline.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <string>
#include <thread>
#include <vector>

using namespace vorlane;
using vorlane::testing::kEventDeadlineMs;

namespace {

const QString AppId = QStringLiteral("org.vorlane.Player");

QDBusConnection Connect(const QString& Name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, Name);
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void commandLine() {
        const auto parse = [](std::vector<std::string> Arguments) {
            return ParsePlayerArguments(Arguments);
        };
        QVERIFY(parse({"--help"}).help);
        QVERIFY(parse({"-h"}).help);
        QVERIFY(parse({"--version"}).version);
        QCOMPARE(parse({"/music/other.vlb"}).file, std::string("/music/other.vlb"));
        QCOMPARE(parse({"--", "--help"}).file, std::string("--help")); // a file of that name
        QVERIFY(!parse({"--bogus"}).error.empty());
        QVERIFY(!parse({"a.vlb", "b.vlb"}).error.empty());
        QVERIFY(parse({}).file.empty());
        QVERIFY(PlayerVersionText().starts_with("vorlane-player "));
    }

    // The second start finds the first and hands it its file; the first keeps
    // the name, and once it is gone the next start is first again.
    void secondStartHandsOverToTheFirst() {
        auto first = std::make_unique<SingleInstance>(AppId, Connect(QStringLiteral("first")));
        QVERIFY(first->IsFirst());
        QSignalSpy activated(first.get(), &SingleInstance::Activated);
        QSignalSpy opened(first.get(), &SingleInstance::OpenRequested);
        {
            const SingleInstance second(AppId, Connect(QStringLiteral("second")));
            QVERIFY(!second.IsFirst());
            // The first answers from this thread's event loop, so the second
            // waits for it on a thread of its own.
            bool handed = false;
            // Any bytes the file system holds: a space, a Latin-1 letter, a percent sign.
            const QByteArray name("/music/a b caf\xe9 100%.vlb");
            std::thread start([&] { handed = second.HandOver(name); });
            QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kEventDeadlineMs);
            start.join();
            QVERIFY(handed);
            QCOMPARE(opened.front().front().toByteArray(), name);
            std::thread raise([&] { handed = second.HandOver({}); });
            QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 2,
                                      kEventDeadlineMs); // the open raised it too
            raise.join();
            QVERIFY(handed);
            QCOMPARE(opened.size(), 1);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
        first.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("first"));
        const SingleInstance next(AppId, Connect(QStringLiteral("next")));
        QVERIFY(next.IsFirst());
    }

    void withoutABusEveryStartIsFirst() {
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        const SingleInstance alone(AppId, none);
        QVERIFY(alone.IsFirst());
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"

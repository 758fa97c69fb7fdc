// The window ends on SIGTERM, SIGINT and SIGHUP as File > Quit ends it: the
// exit status names the signal and the settings are saved.

#include "sound/TrackTable.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SoundtrackFixture.h"

#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vorlane;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// An installed layout in a folder of its own, so that the settings go to the XDG
// folders below it and nothing is written elsewhere; the settings file holds a
// track stored at its own place, a key that saving the list drops.
struct InstalledPlayer {
    InstalledPlayer() {
        std::filesystem::create_directories(temp.Path("prefix/bin"));
        std::filesystem::create_directories(temp.Path("prefix/share/vorlane"));
        std::filesystem::create_directories(temp.Path("work"));
        std::filesystem::copy_file(VORLANE_PLAYER_PROGRAM, program);
        test::SoundtrackArchive soundtrack;
        soundtrack.sequences = {test::OnceSequence("SP_4", 11)};
        soundtrack.bank.Header(11, 7, soundtrack.Constant(4410, 3000));
        soundtrack.Write(temp, "data/vorlane/sound.vlb");
        temp.Write("config/vorlane/config.ini", "[ItemIndex]\n" + ownPlace + "\n");
    }
    test::ChildProcess Start() const {
        return {{program},
                temp.Path("work"),
                {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy",
                 "XDG_CONFIG_HOME=" + temp.Path("config"), "XDG_DATA_HOME=" + temp.Path("data"),
                 "DBUS_SESSION_BUS_ADDRESS=disabled:"}};
    }
    std::string Settings() const { return temp.Path("config/vorlane/config.ini"); }

    test::TempFolder temp;
    std::string program = temp.Path("prefix/bin/vorlane-player");
    std::string ownPlace = std::string(TrackIds[0]) + "=0";
};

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

            const auto settings = ReadText(player.Settings());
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
        QVERIFY(ReadText(player.Settings()).find(player.ownPlace) != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(QuitSignalTest)
#include "QuitSignalTest.moc"

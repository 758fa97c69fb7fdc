// The volume and the last selected track survive a restart, in the player's
// own settings file beside the track list's; a damaged, huge or unreadable file
// of that name never stops the window, and Auto advance is off at every start.

#include "AppTestSupport.h"

#include "app/PlayerSettings.h"
#include "sound/AutoAdvance.h"
#include "sound/Level.h"
#include "tests/support/RecordingMessageBoxes.h"

#include <QFile>
#include <QSlider>

#include <sys/stat.h>

#include <filesystem>

using namespace vorlane;
using namespace vorlane::testing;

class RememberTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> FFolder;
    FakeTrackPlayer FPlayer;

    std::unique_ptr<TfrmMain> Open() {
        auto window = std::make_unique<TfrmMain>(FPlayer);
        if (!ShowActive(*window)) {
            qFatal("the window did not come up");
        }
        return window;
    }
    static QSlider& Volume(const TfrmMain& Window) {
        return *Control<QSlider>(Window, "trkVolume");
    }

private slots:
    void init() { FFolder = std::make_unique<ScratchFolder>(); }
    void cleanup() {
        FFolder.reset();
        AutoAdvance = false;
    }

    void volumeAndTrackSurviveARestart() {
        auto window = Open();
        Volume(*window).setValue(40);
        // Found again by identifier, wherever the list has moved it.
        List(*window)->Select(7);
        const QString id = window->CurrentEntryId();
        Control<QAction>(*window, "mnuAutoAdvance")->trigger();
        QVERIFY(AutoAdvance);
        QTest::keyClick(List(*window), Qt::Key_Up, Qt::AltModifier);
        window->close();
        AutoAdvance = false; // a new process

        FPlayer.Take();
        window = Open();
        QCOMPARE(Volume(*window).value(), 40);
        QCOMPARE(List(*window)->SelectedIndex(), 6);
        QCOMPARE(window->CurrentEntryId(), id);
        QVERIFY(!Control<QAction>(*window, "mnuAutoAdvance")->isChecked());
        QVERIFY(FPlayer.Take().empty()); // the level goes with the next start
        Control<QToolButton>(*window, "btnPlay")->click();
        QCOMPARE(FPlayer.Levels.back(), static_cast<float>(PercentToLevel(40)));
        // The track list's file keeps its layout: the choices are in player.ini only.
        QFile trackList(QStringLiteral("config.ini"));
        QVERIFY(trackList.open(QIODevice::ReadOnly));
        QVERIFY(!trackList.readAll().contains("Volume"));
        QCOMPARE(QFileInfo(PlayerSettingsFileName()).dir(), QDir::current());
    }

    void badSettingsFilesLeaveTheDefaults_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("out of range") << "range";
        QTest::newRow("huge") << "huge";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a pipe") << "pipe";
    }

    void badSettingsFilesLeaveTheDefaults() {
        QFETCH(QString, kind);
        const std::string name = QFile::encodeName(PlayerSettingsFileName()).toStdString();
        if (kind == u"garbage") {
            QFile file(PlayerSettingsFileName());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[Window\n\xff\xfe=\x01\nVolume\nTrack=[[\n", 30));
        } else if (kind == u"range") {
            QFile file(PlayerSettingsFileName());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Window]\nVolume=1000\nTrack=NO_SUCH_TRACK\n");
        } else if (kind == u"huge") {
            QFile file(PlayerSettingsFileName());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Window]\nVolume=40\n");
            QVERIFY(file.resize(qint64{2} << 30U));
        } else if (kind == u"folder") {
            std::filesystem::create_directory(name);
        } else {
            QCOMPARE(::mkfifo(name.c_str(), 0600), 0); // opening it would block
        }
        const test::RecordingMessageBoxes boxes;
        auto window = Open();
        QCOMPARE(Volume(*window).value(), 100);
        QCOMPARE(List(*window)->SelectedIndex(), -1);
        Volume(*window).setValue(30);
        window->close(); // saving fails or not, it ends
        window.reset();
        if (kind == u"folder" || kind == u"pipe" || kind == u"huge") {
            QCOMPARE(boxes.Shown.size(), std::size_t{1}); // told, once
        }
    }
};

QTEST_MAIN(RememberTest)
#include "RememberTest.moc"

// The window's output device: the remembered choice is used from the first
// PLAY, a missing one is said in a notice, and Options > Output device lists
// the default first and remembers what is picked; through a sound server of
// the test's own, a server restart is said and the sound comes back.

#include "AppTestSupport.h"
#include "app/FacadeTrackPlayer.h"
#include "app/PlayerSettings.h"
#include "app/QtMainThread.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/DeviceChoice.h"
#include "player/Soundtrack.h"
#include "sound/TrackTable.h"
#include "tests/support/SoundServer.h"
#include "tests/support/SoundtrackFixture.h"

#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

// The archive holds a single track, SP_4, and StartFirstTrack looks up that same identifier, so
// the two must change together. The sequence and the bank header share the number 11 and should be
// kept equal.
std::string WriteArchive(const test::TempFolder& temp) {
    test::SoundtrackArchive soundtrack;
    soundtrack.sequences = {test::EndlessSequence("SP_4", 11)};
    soundtrack.bank.Header(11, 7, soundtrack.Constant(4410, 3000));
    return soundtrack.Write(temp);
}

// Activation is sent by hand, so the test does not depend on a window manager granting it. The
// position in TrackIds serves as the list row, which holds while the list is in table order.
void StartFirstTrack(TfrmMain& window) {
    window.show();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    const auto entry = std::ranges::find(TrackIds, "SP_4") - TrackIds.begin();
    List(window)->Select(static_cast<int>(entry));
    Control<QToolButton>(window, "btnPlay")->click();
}

// Gives an empty string while there is no notice box yet, so that a polling comparison can begin
// before the notice arrives.
QString Notice(const TfrmMain& window) {
    const auto* box = window.findChild<QMessageBox*>("msgAudioDevice");
    return box != nullptr ? box->text() : QString();
}

} // namespace

class OutputDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void aMissingChoiceIsSaidAndThePickIsRemembered() {
        ScratchFolder folder;
        // Stored before the Soundtrack is built, because the remembered name has to count from the
        // first PLAY.
        OpenPlayerSettings()->setValue(QStringLiteral("Output/Device"), QStringLiteral("Nowhere"));
        test::TempFolder temp;
        const auto archive = WriteArchive(temp);
        {
            // Destruction runs in reverse: the window goes before the player it refers to, then
            // the soundtrack, and last the dispatcher whose address it was given.
            QtMainThreadDispatcher dispatcher;
            Soundtrack sounds(audio::kDeviceDefault, &dispatcher);
            FacadeTrackPlayer tracks(sounds, archive);
            TfrmMain window(tracks);
            StartFirstTrack(window);
            // Falling back to the default must not overwrite the remembered name.
            QCOMPARE(audio::ChosenOutputDevice(), std::string("Nowhere"));
            // The notice comes from the render thread, posted: a deadline against a hang.
            QTRY_COMPARE_WITH_TIMEOUT(
                Notice(window),
                QStringLiteral(
                    "The audio device \"Nowhere\" is not there: playing on the default."),
                30000);

            auto* menu = Control<QMenu>(window, "mnuOutputDevice");
            // The menu is never opened here, so the signal that QMenu sends before showing is
            // emitted by hand.
            emit menu->aboutToShow();
            QVERIFY(!menu->actions().isEmpty());
            QAction* byDefault = menu->actions().front();
            QCOMPARE(byDefault->text(), QStringLiteral("Default device"));
            // The check mark follows the remembered choice, not the device in use: the sound is on
            // the default, yet "Nowhere" is still what is remembered.
            QVERIFY(!byDefault->isChecked());
            byDefault->trigger();
            QCOMPARE(audio::ChosenOutputDevice(), std::string());
            Control<QToolButton>(window, "btnStop")->click();
        }
        // Picking the default removes the key instead of storing a name. Looking after the block
        // has closed also shows that shutting down does not write it back.
        QVERIFY(!OpenPlayerSettings()->contains(QStringLiteral("Output/Device")));
    }

    void aServerRestartIsSaidAndTheSoundComesBack() {
        if (!test::SoundServer::Installed()) {
            QSKIP("no PulseAudio here (pulseaudio and pulseaudio-utils)");
        }
        test::TempFolder temp;
        test::SoundServer server(temp);
        if (!server.Running()) {
            QSKIP("the PulseAudio server does not start here");
        }
        for (const auto& variable : server.Environment()) {
            // Splits at the first equals sign, so A=b=c sets A to b=c; the final 1 replaces a
            // value already set. The variables stay for the rest of the process, and a slot added
            // below would inherit them.
            const auto equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        ScratchFolder folder;
        const auto archive = WriteArchive(temp);
        QtMainThreadDispatcher dispatcher;
        Soundtrack sounds(audio::kDeviceDefault, &dispatcher);
        FacadeTrackPlayer tracks(sounds, archive);
        TfrmMain window(tracks);
        // Recording is set up before PLAY, so the start of the sound is not missed.
        auto recorder = server.Record("first");
        StartFirstTrack(window);
        QVERIFY(HearsSound(*recorder));

        server.Stop();
        // The loss must be noticed before the server comes back, or the second wait would have no
        // change to observe.
        QTRY_COMPARE_WITH_TIMEOUT(
            Notice(window),
            QStringLiteral("No audio device can be opened: playing silently until one can."),
            30000);
        QVERIFY(server.Start());
        // The first recorder was attached to the server that has been stopped, so a new one is
        // needed.
        recorder = server.Record("first");
        QTRY_COMPARE_WITH_TIMEOUT(Notice(window),
                                  QStringLiteral("Playing on the default audio device."), 30000);
        // PLAY is not clicked again after the restart: the sound has to return by itself.
        QVERIFY(HearsSound(*recorder));
        Control<QToolButton>(window, "btnStop")->click();
    }
};

QTEST_MAIN(OutputDeviceTest)
#include "OutputDeviceTest.moc"

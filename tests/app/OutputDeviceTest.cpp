// The window's output device: the remembered choice is used from the first
// PLAY, a missing one is said in a notice, and Options > Output device lists
// the default first and remembers what is picked.

#include "AppTestSupport.h"
#include "app/FacadeTrackPlayer.h"
#include "app/PlayerSettings.h"
#include "app/QtMainThread.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/DeviceChoice.h"
#include "player/SoundObjects.h"
#include "sound/TrackTable.h"
#include "tests/support/SoundtrackFixture.h"

#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <memory>

using namespace vorlane;
using namespace vorlane::testing;

class OutputDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void aMissingChoiceIsSaidAndThePickIsRemembered() {
        ScratchFolder folder;
        OpenPlayerSettings()->setValue(QStringLiteral("Output/Device"), QStringLiteral("Nowhere"));
        test::TempFolder temp;
        test::SoundtrackArchive soundtrack;
        soundtrack.sequences = {test::EndlessSequence("SP_4", 11)};
        soundtrack.bank.Header(11, 7, soundtrack.Constant(4410, 3000));
        const auto archive = soundtrack.Write(temp);
        {
            QtMainThreadDispatcher dispatcher;
            const SoundObjectsScope objects(audio::kDeviceDefault);
            FacadeTrackPlayer tracks(*ArchiveFile, *SoundPlayer, *SoundBank, archive, dispatcher);
            TfrmMain window(tracks);
            window.show();
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(&window, &activate);
            QCOMPARE(audio::ChosenOutputDevice(), std::string("Nowhere"));

            const auto entry = std::ranges::find(TrackIds, "SP_4") - TrackIds.begin();
            List(window)->Select(static_cast<int>(entry));
            Control<QToolButton>(window, "btnPlay")->click();
            // The notice comes from the render thread, posted: a deadline against a hang.
            QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QMessageBox*>("msgAudioDevice") != nullptr,
                                     30000);
            QCOMPARE(window.findChild<QMessageBox*>("msgAudioDevice")->text(),
                     QStringLiteral(
                         "The audio device \"Nowhere\" is not there: playing on the default."));

            auto* menu = Control<QMenu>(window, "mnuOutputDevice");
            emit menu->aboutToShow();
            QVERIFY(!menu->actions().isEmpty());
            QAction* byDefault = menu->actions().front();
            QCOMPARE(byDefault->text(), QStringLiteral("Default device"));
            QVERIFY(!byDefault->isChecked());
            byDefault->trigger();
            QCOMPARE(audio::ChosenOutputDevice(), std::string());
            Control<QToolButton>(window, "btnStop")->click();
        }
        QVERIFY(!OpenPlayerSettings()->contains(QStringLiteral("Output/Device")));
    }
};

QTEST_MAIN(OutputDeviceTest)
#include "OutputDeviceTest.moc"

// The Timeline window's M and S toggles on the real player: a track of two
// families, each playing a record of constant samples of its own value, plays
// on the offline output while the test clicks and types in the window.

#include "AppTestSupport.h"

#include "app/FacadeTrackPlayer.h"
#include "app/TimelineWindow.h"
#include "audio/output/AudioOutput.h"
#include "player/Soundtrack.h"
#include "sound/FamilyMix.h"
#include "sound/TrackTable.h"
#include "tests/support/SoundtrackFixture.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

constexpr int kEntry = 50; // the list's last entry
constexpr std::int16_t kLowValue = 1000;
constexpr std::int16_t kHighValue = 3000;
constexpr std::size_t kBlockFrames = 1024;

// The two families of the track "Low" and "High", looping for ever.
std::vector<std::byte> TwoFamilyArchive() {
    test::SoundtrackArchive archive;
    const std::string id(TrackIds[kEntry]);
    auto sequence = test::EndlessSequence(id, 1);
    sequence.sounds.push_back(test::OnceSound(id + "_high", 2));
    auto high = sequence.families[0];
    sequence.families[0].name = "Low";
    high.name = "High";
    high.members = {id + "_high"};
    sequence.families.push_back(high);
    archive.sequences.push_back(sequence);
    archive.bank.Header(1, 7, archive.Constant(44100, kLowValue));
    archive.bank.Header(2, 7, archive.Constant(44100, kHighValue));
    return archive.Build();
}

} // namespace

class FamilyMixWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> FFolder;
    QtMainThreadDispatcher FDispatcher;
    std::unique_ptr<Soundtrack> FObjects;
    std::unique_ptr<FacadeTrackPlayer> FTracks;
    std::unique_ptr<TfrmMain> FWindow;

    // The loudest sample of a block rendered once the window has handled what
    // was posted and any slide has run its course.
    static int Level() {
        std::vector<std::int16_t> block(2 * kBlockFrames);
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::processEvents();
            if (!audio::RenderOffline(block)) {
                qFatal("offline rendering failed");
            }
        }
        int peak = 0;
        for (const auto sample : block) {
            peak = std::max(peak, std::abs(int{sample}));
        }
        return peak;
    }

private slots:
    void init() {
        FFolder = std::make_unique<ScratchFolder>();
        const auto archive = TwoFamilyArchive();
        std::ofstream("sound.vlb", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()),
                   static_cast<std::streamsize>(archive.size()));
        FObjects = std::make_unique<Soundtrack>(audio::kDeviceOffline, &FDispatcher);
        FTracks = std::make_unique<FacadeTrackPlayer>(*FObjects, "sound.vlb");
        FWindow = std::make_unique<TfrmMain>(*FTracks);
        FWindow->show();
        // Its first activation loads the archive; no window manager may give it one.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(FWindow.get(), &activate);
    }
    void cleanup() {
        FWindow.reset();
        FTracks.reset();
        FObjects.reset();
        QCoreApplication::processEvents();
        FamilyMix::Clear();
        FFolder.reset();
    }

    void togglesSilenceAndRestoreALaneWhileItPlays() {
        Control<QAction>(*FWindow, "mnuTimeline")->trigger();
        auto* timeline = FWindow->findChild<TimelineWindow*>(QStringLiteral("frmTimeline"));
        QVERIFY(timeline != nullptr);
        List(*FWindow)->Select(kEntry);
        Control<QToolButton>(*FWindow, "btnPlay")->click();
        QCOMPARE(Level(), kLowValue + kHighValue);
        timeline->Sync();
        QCOMPARE(timeline->Model().Lanes().size(), std::size_t{2});
        const auto laneOf = [timeline](const char* family) {
            const auto& lanes = timeline->Model().Lanes();
            return static_cast<std::size_t>(
                std::ranges::find(lanes, family, &TimelineLane::family) - lanes.begin());
        };

        // M of the high family's lane, clicked: only the low one is heard; again: both.
        const auto high = laneOf("High");
        QTest::mouseClick(timeline, Qt::LeftButton, {}, timeline->MuteButton(high).center());
        QVERIFY(FamilyMix::Muted("High"));
        QCOMPARE(Level(), int{kLowValue});
        QTest::mouseClick(timeline, Qt::LeftButton, {}, timeline->MuteButton(high).center());
        QCOMPARE(Level(), kLowValue + kHighValue);

        // From the keyboard: the selected lane moves with Up and Down; S solos it.
        const auto low = laneOf("Low");
        while (timeline->SelectedLane() != low) {
            QTest::keyClick(timeline, Qt::Key_Down);
        }
        QTest::keyClick(timeline, Qt::Key_S);
        QVERIFY(FamilyMix::Soloed("Low"));
        QCOMPARE(Level(), int{kLowValue});
        QTest::keyClick(timeline, Qt::Key_M); // muted and soloed: nothing is heard
        QCOMPARE(Level(), 0);
        QTest::keyClick(timeline, Qt::Key_M);
        QTest::keyClick(timeline, Qt::Key_S);
        QCOMPARE(Level(), kLowValue + kHighValue);

        // The state belongs to the family name: it holds for the next start.
        QTest::mouseClick(timeline, Qt::LeftButton, {}, timeline->MuteButton(high).center());
        Control<QToolButton>(*FWindow, "btnStop")->click();
        Control<QToolButton>(*FWindow, "btnPlay")->click();
        QCOMPARE(Level(), int{kLowValue});
    }

    // Without a mouse: Tab and Shift+Tab walk every toggle (M, then S, of each
    // lane, wrapping), Space switches the marked one; Escape and Ctrl+W close.
    void everyToggleAndCloseFromTheKeyboard() {
        Control<QAction>(*FWindow, "mnuTimeline")->trigger();
        auto* timeline = FWindow->findChild<TimelineWindow*>(QStringLiteral("frmTimeline"));
        List(*FWindow)->Select(kEntry);
        Control<QToolButton>(*FWindow, "btnPlay")->click();
        QCOMPARE(Level(), kLowValue + kHighValue);
        QVERIFY(timeline->hasFocus()); // the mark is drawn while it has the focus
        const auto& lanes = timeline->Model().Lanes();
        for (std::size_t step = 0; step < 2 * lanes.size(); ++step) {
            const auto& family = lanes[timeline->SelectedLane()].family;
            const bool solo = timeline->SoloMarked();
            QTest::keyClick(timeline, Qt::Key_Space);
            QVERIFY(solo ? FamilyMix::Soloed(family) : FamilyMix::Muted(family));
            QTest::keyClick(timeline, Qt::Key_Space);
            QVERIFY(!FamilyMix::Soloed(family) && !FamilyMix::Muted(family));
            QTest::keyClick(timeline, Qt::Key_Tab);
        }
        QCOMPARE(timeline->SelectedLane(), std::size_t{0}); // wrapped around
        QVERIFY(!timeline->SoloMarked());
        QTest::keyClick(timeline, Qt::Key_Backtab);
        QCOMPARE(timeline->SelectedLane(), lanes.size() - 1);
        QVERIFY(timeline->SoloMarked());
        QTest::keyClick(timeline, Qt::Key_Space);
        QCOMPARE(Level(), int{lanes.back().family == "Low" ? kLowValue : kHighValue});

        QTest::keyClick(timeline, Qt::Key_Escape);
        QVERIFY(!timeline->isVisible());
        Control<QAction>(*FWindow, "mnuTimeline")->trigger();
        QVERIFY(timeline->isVisible());
        QTest::keyClick(timeline, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!timeline->isVisible());
    }
};

QTEST_MAIN(FamilyMixWindowTest)
#include "FamilyMixWindowTest.moc"

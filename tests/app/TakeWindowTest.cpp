// The take in the window: seek keys and the timeline's time axis jump in the
// take, the last take is offered after a restart and continues as it was, and
// the timeline opened during a take shows it whole.

#include "AppTestSupport.h"

#include "app/FacadeTrackPlayer.h"
#include "app/PlayerSettings.h"
#include "app/TimelineWindow.h"
#include "archive/ArchiveLocation.h"
#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "player/OfflineRender.h"
#include "player/Soundtrack.h"
#include "player/TakeFile.h"
#include "player/Transport.h"
#include "sound/FamilyMix.h"
#include "sound/SoundLock.h"
#include "sound/Trace.h"
#include "sound/TrackTable.h"
#include "tests/support/SoundtrackFixture.h"

#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <fstream>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

constexpr std::uint64_t kSecond = 44100;

// Plays list entry Entry, as a click on PLAY does.
void PlayEntry(TfrmMain& Window, int Entry) {
    List(Window)->Select(Entry);
    Control<QToolButton>(Window, "btnPlay")->click();
}

// A track of three families with start and member delays, drawing at random.
std::vector<std::byte> DelayedArchive() {
    test::SoundtrackArchive archive;
    const std::string id(TrackIds[50]);
    auto sequence = test::EndlessSequence(id, 1);
    sequence.families[0].startDelay = tools::F32(1.5F);
    sequence.families[0].soundDelay = tools::F32(0.7F);
    for (int f = 1; f < 3; ++f) {
        const auto name = id + "_" + std::to_string(f);
        sequence.sounds.push_back(test::OnceSound(name, static_cast<std::uint16_t>(1 + f)));
        auto family = sequence.families[0];
        family.name = "F" + std::to_string(f);
        family.members = {name, id + "_m"};
        family.mode = 1;
        family.startDelay = tools::F32(0.4F * static_cast<float>(f));
        sequence.families.push_back(family);
    }
    archive.sequences.push_back(sequence);
    archive.bank.Header(1, 7, archive.Constant(30000, 1000));
    archive.bank.Header(2, 7, archive.Constant(52000, 2000));
    archive.bank.Header(3, 7, archive.Constant(17000, -3000));
    return archive.Build();
}

} // namespace

class TakeWindowTest : public QObject {
    Q_OBJECT

private slots:
    void seekKeysAndTheTimeAxisJumpInTheTake() {
        ScratchFolder folder;
        FakeTrackPlayer player;
        TfrmMain window(player);
        QVERIFY(ShowActive(window));
        QSignalSpy sought(&window, &TfrmMain::Sought);
        Control<QAction>(window, "actSeekOn")->trigger(); // stopped: nothing
        PlayEntry(window, 2);
        player.Frames += 3 * kSecond;
        player.Take();
        // Ahead, the take goes on unheard; back, it is played again from its
        // start after the stopped one has died away.
        QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(player.Take(),
                 (std::vector<std::string>{"SkipFrames " + std::to_string(10 * kSecond)}));
        QCOMPARE(window.PlayedFrames(), 13 * kSecond);
        QTest::keyClick(&window, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(player.Take(), (std::vector<std::string>{
                                    "StopSequence " + std::string(TrackIds[2]),
                                    "StopSound " + std::string(TrackIds[2]), "SkipFrames 4410",
                                    "PlaySequence " + std::string(TrackIds[2]),
                                    "PlaySound " + std::string(TrackIds[2]), "SetVolume",
                                    "SkipFrames " + std::to_string(3 * kSecond)}));
        QCOMPARE(window.PlayedFrames(), 3 * kSecond);
        QTest::keyClick(&window, Qt::Key_Left, Qt::ControlModifier); // not before the start
        QCOMPARE(window.PlayedFrames(), 0U);
        QCOMPARE(sought.size(), 3);
        QCOMPARE(sought.last().at(0).value<std::uint64_t>(), 0U);

        // A family muted during the take stays muted through a seek.
        FamilyMix::SetMuted("Drums", true);
        window.SeekTo(kSecond);
        window.SeekTo(0); // played again from its start
        QVERIFY(FamilyMix::Muted("Drums"));
        QCOMPARE(window.Transport().CurrentTake()->muted, std::vector<std::string>{"Drums"});
        FamilyMix::Clear();

        // Paused, a seek stays paused.
        Control<QToolButton>(window, "btnPause")->click();
        window.SeekTo(5 * kSecond);
        QCOMPARE(window.State(), TfrmMain::Playback::Paused);
        QCOMPARE(window.PlayedFrames(), 5 * kSecond);
        Control<QToolButton>(window, "btnPause")->click();

        // Timeline: a click on the time axis seeks there once it is let go.
        Control<QAction>(window, "mnuTimeline")->trigger();
        auto* timeline = window.findChild<TimelineWindow*>(QStringLiteral("frmTimeline"));
        {
            const SoundLock lock;
            TraceEvent event;
            event.frame = player.Frames;
            event.sequence = "S";
            event.family = "F";
            event.kind = TraceKind::FamilyStart;
            ActiveTraceSink()->Record(event);
        }
        timeline->Sync();
        const QRect axis = timeline->TimeAxis();
        QVERIFY(!axis.isEmpty());
        const QPoint at(axis.left() + axis.width() / 3, axis.center().y());
        // A third of the 30 s shown, to the pixel of an axis fitted to the screen.
        const auto frame = timeline->FrameAt(at.x());
        QVERIFY2(frame > 9 * kSecond && frame < 11 * kSecond, std::to_string(frame).c_str());
        QTest::mouseClick(timeline, Qt::LeftButton, {}, at);
        QCOMPARE(window.PlayedFrames(), frame);
    }

    // The take playing at close is offered at the next start: its track is
    // selected, and Continue plays the same take on from where it was. PLAY
    // keeps its meaning.
    void theLastTakeContinuesAfterARestart() {
        ScratchFolder folder;
        FakeTrackPlayer player;
        std::string generator;
        {
            TfrmMain window(player);
            QVERIFY(ShowActive(window));
            QVERIFY(!Control<QAction>(window, "mnuContinueTake")->isEnabled());
            Control<QSlider>(window, "trkVolume")->setValue(60);
            FamilyMix::SetMuted("Bass", true);
            FamilyMix::SetMuted("Lead voice", true);
            SeedRandom(99);
            generator = RandomState();
            PlayEntry(window, 4);
            RandomFraction(); // the take draws
            player.Frames += 7 * kSecond;
            window.close();
        }
        // The player's settings serve as a take file too (render --take).
        const auto kept =
            ReadTakeFile(PlayerSettingsFileName().toStdString(), ArchiveFingerprint(SoundFileName));
        QCOMPARE(kept.generatorState, generator);
        QCOMPARE(kept.track, std::string(TrackIds[4]));
        QCOMPARE(kept.muted, (std::vector<std::string>{"Bass", "Lead voice"}));
        FamilyMix::Clear();
        const auto volume = player.Levels.back();
        player.Take();
        {
            TfrmMain window(player);
            QVERIFY(ShowActive(window));
            QCOMPARE(List(window)->SelectedIndex(), 4);
            auto* resume = Control<QAction>(window, "mnuContinueTake");
            QVERIFY(resume->isEnabled());
            QCOMPARE(resume->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
            player.Take();
            QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
            QCOMPARE(player.Take(),
                     (std::vector<std::string>{"PlaySequence " + std::string(TrackIds[4]),
                                               "PlaySound " + std::string(TrackIds[4]), "SetVolume",
                                               "SkipFrames " + std::to_string(7 * kSecond)}));
            QCOMPARE(player.Levels.back(), volume);
            QCOMPARE(window.PlayedFrames(), 7 * kSecond);
            QCOMPARE(window.Transport().CurrentTake()->generatorState, generator);
            QVERIFY(FamilyMix::Muted("Lead voice")); // the take's own mix
            FamilyMix::Clear();
            QVERIFY(!resume->isEnabled());
            window.close();
        }
        {
            TfrmMain window(player);
            QVERIFY(ShowActive(window));
            QVERIFY(Control<QAction>(window, "mnuContinueTake")->isEnabled());
            player.Take();
            Control<QToolButton>(window, "btnPlay")->click(); // the selection, from its start
            const auto calls = player.Take();
            QVERIFY(std::ranges::none_of(
                calls, [](const std::string& call) { return call.starts_with("SkipFrames"); }));
            QVERIFY(!Control<QAction>(window, "mnuContinueTake")->isEnabled());
            window.TrackEnded(); // played to its end
            window.close();
        }
        TfrmMain window(player);
        QVERIFY(ShowActive(window));
        QVERIFY(!Control<QAction>(window, "mnuContinueTake")->isEnabled());
    }

    // Opened 10 s into a take, View > Timeline shows what the whole take did
    // from its first frame, on the take's clock.
    void theTimelineOpenedDuringATakeShowsItWhole() {
        ScratchFolder folder;
        const auto archive = DelayedArchive();
        std::ofstream("sound.vlb", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()),
                   static_cast<std::streamsize>(archive.size()));
        QtMainThreadDispatcher dispatcher;
        Soundtrack sounds(audio::kDeviceOffline, &dispatcher);
        FacadeTrackPlayer tracks(sounds, "sound.vlb");
        TfrmMain window(tracks);
        window.show();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&window, &activate);
        // Something played before, so that the take starts late in engine time.
        PlayEntry(window, 50);
        const auto runEvents = [] { QCoreApplication::processEvents(); };
        RenderTake(window.Transport(), 3 * kSecond, runEvents, [](auto) {});
        PlayEntry(window, 50);
        RenderTake(window.Transport(), 10 * kSecond, runEvents, [](auto) {});
        Control<QAction>(window, "mnuTimeline")->trigger();
        auto* timeline = window.findChild<TimelineWindow*>(QStringLiteral("frmTimeline"));
        const Timeline opened = timeline->Model();
        QCOMPARE(opened.Lanes().size(), std::size_t{3});

        // The whole take, played again from its start, up to the same frame.
        window.SeekTo(0);
        Timeline whole;
        RenderTake(window.Transport(), 10 * kSecond, runEvents, [](auto) {});
        for (const auto& event : window.Transport().Trace()->Events()) {
            whole.Add(event);
        }
        QCOMPARE(opened.Lanes().size(), whole.Lanes().size());
        for (std::size_t i = 0; i < whole.Lanes().size(); ++i) {
            const auto& a = opened.Lanes()[i];
            const auto& b = whole.Lanes()[i];
            QCOMPARE(a.family, b.family);
            QCOMPARE(a.kind, b.kind);
            QCOMPARE(a.bars.size(), b.bars.size());
            QVERIFY(!a.bars.empty());
            QCOMPARE(a.bars.front().start, b.bars.front().start);
            QCOMPARE(a.bars.back().sound, b.bars.back().sound);
            QCOMPARE(a.gaps.size(), b.gaps.size());
            QCOMPARE(a.gaps.front().start, std::uint64_t{0});
        }
        window.close();
    }
};

QTEST_MAIN(TakeWindowTest)
#include "TakeWindowTest.moc"

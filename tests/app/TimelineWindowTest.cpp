#include "AppTestSupport.h"

#include "app/TimelineWindow.h"
#include "player/Transport.h"
#include "sound/FamilyMix.h"
#include "sound/SoundLock.h"
#include "sound/Trace.h"

#include <QScreen>

#include <thread>

using namespace vorlane;
using namespace vorlane::testing;

namespace {

// What the render thread sends while a one-family track plays its first member.
void SendTrackStart(std::uint64_t Start = 0) {
    const SoundLock lock;
    auto* sink = ActiveTraceSink();
    QVERIFY(sink != nullptr);
    TraceEvent event;
    event.frame = Start;
    event.sequence = "TO_1";
    event.kind = TraceKind::SequencePlay;
    sink->Record(event);
    event.family = "PAD";
    event.kind = TraceKind::FamilyStart;
    event.familyKind = "pad";
    sink->Record(event);
    event.kind = TraceKind::MemberStart;
    event.sound = "Pad";
    sink->Record(event);
    event.kind = TraceKind::MemberEnd;
    event.frame = Start + 2 * 44100;
    sink->Record(event);
}

} // namespace

class TimelineWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The take's trace is kept from its first frame: the window opened after
    // the events shows them, and closing it changes nothing of the trace.
    void viewTimelineShowsTheWholeTakeBesideTheWindow() {
        ScratchFolder folder;
        FakeTrackPlayer player;
        QtMainThreadDispatcher dispatcher;
        SetMainThreadDispatcher(&dispatcher);
        {
            TfrmMain window(player);
            QVERIFY(ShowActive(window));
            const QRect geometry = window.geometry();
            List(window)->Select(0);
            Control<QToolButton>(window, "btnPlay")->click();
            // The render thread hands the events over and goes on.
            std::thread render([] { SendTrackStart(); });
            render.join();
            player.Frames = 3 * 44100;

            Control<QAction>(window, "mnuTimeline")->trigger();
            auto* timeline = window.findChild<TimelineWindow*>(QStringLiteral("frmTimeline"));
            QVERIFY(timeline != nullptr);
            QVERIFY(timeline->isVisible());
            QCOMPARE(window.geometry(), geometry);
            QCOMPARE(timeline->Model().Lanes().size(), std::size_t{1});
            const auto& lane = timeline->Model().Lanes()[0];
            QCOMPARE(lane.kind, std::string("pad"));
            QCOMPARE(lane.bars.size(), std::size_t{1});
            QCOMPARE(lane.bars[0].end.value_or(0), std::uint64_t{2 * 44100});

            // The bar is drawn in the pad colour at the left of the 30 s shown.
            const QImage picture = timeline->grab().toImage();
            const QColor bar = picture.pixelColor(180, 40);
            QVERIFY2(bar.blue() > bar.red() + 40, qPrintable(bar.name()));

            // A new take starts a new picture.
            timeline->close();
            QVERIFY(ActiveTraceSink() != nullptr);
            Control<QToolButton>(window, "btnPlay")->click();
            Control<QAction>(window, "mnuTimeline")->trigger();
            QCOMPARE(timeline->Model().Lanes().size(), std::size_t{0});
        }
        QCOMPARE(ActiveTraceSink(), nullptr);
        SetMainThreadDispatcher(nullptr);
    }

    // A take that starts late in engine time still starts at 0 on the axis;
    // on a dark palette the picture is dark too.
    void eachTakeStartsAtZeroInThePalettesColours() {
        ScratchFolder folder;
        QtMainThreadDispatcher dispatcher;
        SetMainThreadDispatcher(&dispatcher);
        {
            FakeTrackPlayer player;
            player.Frames = 422 * 44100;
            Transport transport(player);
            transport.Start("TO_1", 0.0F);
            TimelineWindow timeline(nullptr, transport);
            QPalette dark = timeline.palette();
            dark.setColor(QPalette::Base, QColor(30, 30, 30));
            dark.setColor(QPalette::Text, QColor(220, 220, 220));
            timeline.setPalette(dark);
            timeline.show();
            SendTrackStart(422 * 44100);
            QTRY_COMPARE_WITH_TIMEOUT(timeline.Model().Lanes().size(), std::size_t{1},
                                      kEventDeadlineMs);
            QCOMPARE(timeline.Model().Lanes()[0].bars[0].end.value_or(0), std::uint64_t{2 * 44100});
            const QImage picture = timeline.grab().toImage();
            QVERIFY(picture.pixelColor(picture.width() - 5, picture.height() - 5).lightness() <
                    100);
            QVERIFY(picture.pixelColor(180, 40).blue() > picture.pixelColor(180, 40).red() + 40);
        }
        SetMainThreadDispatcher(nullptr);
    }

    // As the clock moves, the window draws only what moves, straight into its
    // backing store: what it shows is what a whole drawing gives, a washed-out
    // lane and its toggles too, the elapsed time (not asked again) apart.
    void aMovingRepaintShowsWhatAWholeDrawingShows() {
        ScratchFolder folder;
        QtMainThreadDispatcher dispatcher;
        SetMainThreadDispatcher(&dispatcher);
        {
            FakeTrackPlayer player;
            Transport transport(player);
            transport.Start("TO_1", 0.0F);
            TimelineWindow timeline(nullptr, transport);
            timeline.show();
            QVERIFY(QTest::qWaitForWindowExposed(&timeline, kEventDeadlineMs));
            SendTrackStart();
            QTRY_COMPARE_WITH_TIMEOUT(timeline.Model().Lanes().size(), std::size_t{1},
                                      kEventDeadlineMs);
            FamilyMix::SetMuted("PAD", true);
            player.Frames = 3 * 44100;
            timeline.repaint();
            const int names = static_cast<int>(LaneAreaOf(timeline.Model(), 0).namesWidth);
            for (const std::uint64_t seconds : {20U, 41U, 45U}) {
                player.Frames = seconds * 44100;
                timeline.repaint(names, 0, timeline.width() - names, timeline.height());
                const QImage shown = timeline.screen()
                                         ->grabWindow(timeline.winId())
                                         .toImage()
                                         .convertToFormat(QImage::Format_RGB32);
                const QImage whole =
                    timeline.grab().toImage().convertToFormat(QImage::Format_RGB32);
                QCOMPARE(shown.size(), whole.size());
                const QRect clock = timeline.ClockArea();
                int differing = 0;
                for (int y = 0; y < whole.height(); ++y) {
                    for (int x = 0; x < whole.width(); ++x) {
                        differing +=
                            !clock.contains(x, y) && shown.pixel(x, y) != whole.pixel(x, y);
                    }
                }
                QCOMPARE(differing, 0);
            }
            FamilyMix::Clear();
        }
        SetMainThreadDispatcher(nullptr);
    }
};

QTEST_MAIN(TimelineWindowTest)
#include "TimelineWindowTest.moc"

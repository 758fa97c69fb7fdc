#include "AppTestSupport.h"

#include "app/TimelineWindow.h"
#include "player/Transport.h"
#include "sound/FamilyMix.h"
#include "sound/SoundLock.h"
#include "sound/Trace.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QScreen>

#include <algorithm>
#include <string_view>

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

// What a take of four families sends: bars open and closed, cut at the edges,
// long names, record changes, every kind of delay, cycle ends, a finish request
// and a sequence repeat, in frame order.
struct Sent {
    std::uint64_t frame;
    std::string_view kind;
    std::string_view family;
    std::string_view sound;
    std::uint64_t due = 0;
    std::string_view familyKind = {};
};

std::vector<Sent> RichTake() {
    constexpr std::uint64_t s = 44100;
    std::vector<Sent> events{
        {0, TraceKind::SequencePlay, {}, {}},
        {0, TraceKind::FamilyStart, "PAD", {}, 0, "pad"},
        {0, TraceKind::Delay, "PAD", {}, s / 2},
        {s / 2, TraceKind::MemberStart, "PAD", "Pad_with_a_rather_long_name"},
        {4 * s, TraceKind::RecordStart, {}, "Pad_with_a_rather_long_name"},
        {12 * s + 300, TraceKind::RecordStart, {}, "Pad_with_a_rather_long_name"},
        {70 * s, TraceKind::MemberEnd, "PAD", {}},
        {0, TraceKind::FamilyStart, "Melody", {}, 0, "long"},
        {0, TraceKind::Delay, "Melody", {}, 8 * s},
        {8 * s, TraceKind::MemberStart, "Melody", "Bells"},
        {14 * s, TraceKind::MemberEnd, "Melody", {}},
        {14 * s, TraceKind::Delay, "Melody", {}, 20 * s + 777},
        {20 * s + 777, TraceKind::MemberStart, "Melody", "BellsB"},
        {26 * s, TraceKind::MemberEnd, "Melody", {}},
        {26 * s, TraceKind::FamilyCycleEnd, "Melody", {}},
        {26 * s, TraceKind::Delay, "Melody", {}, 35 * s},
        {35 * s, TraceKind::MemberStart, "Melody", "Bells"},
        {33 * s + 1234, TraceKind::SequenceRepeat, {}, {}},
        {2 * s, TraceKind::FamilyStart, "Accents", {}, 0, "plain"},
        {2 * s, TraceKind::Delay, "Accents", {}, 44 * s},
        {31 * s, TraceKind::FinishRequest, "Accents", {}},
    };
    // Short members, each after a short delay, some too short for their names.
    events.push_back({s, TraceKind::FamilyStart, "Rhythm", {}, 0, "shuffle"});
    for (std::uint64_t at = s; at < 72 * s; at += 2 * s + at / 7 % 5000) {
        events.push_back({at, TraceKind::Delay, "Rhythm", {}, at + s / 3});
        events.push_back(
            {at + s / 3, TraceKind::MemberStart, "Rhythm", at % 3 == 0 ? "P" : "Perc"});
        events.push_back(
            {at + s / 3 + (at / s % 4 + 1) * s / 4, TraceKind::MemberEnd, "Rhythm", {}});
    }
    std::ranges::stable_sort(events, {}, &Sent::frame);
    return events;
}

void SendEvent(const Sent& sent) {
    const SoundLock lock;
    auto* sink = ActiveTraceSink();
    QVERIFY(sink != nullptr);
    TraceEvent event;
    event.frame = sent.frame;
    event.sequence = "TO_1";
    event.kind = sent.kind;
    event.family = sent.family;
    event.sound = sent.sound;
    event.dueFrame = sent.due;
    event.familyKind = sent.familyKind;
    sink->Record(event);
}

// Adds up the area of the window's repaints.
class PaintedArea final : public QObject {
public:
    int area = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            for (const QRect& part : static_cast<QPaintEvent*>(Event)->region()) {
                area += part.width() * part.height();
            }
        }
        return QObject::eventFilter(Watched, Event);
    }
};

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

    // As the clock moves, the window scrolls what it has drawn and draws only
    // what changed, straight into its backing store: after any run of such
    // steps (the first 30 s, where bars grow, then scrolling, new events, a
    // resize) it shows what a whole drawing shows, a washed-out lane and its
    // toggles too; and most steps repaint less than half of the window.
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
            PaintedArea painted;
            timeline.installEventFilter(&painted);
            FamilyMix::SetMuted("Melody", true);
            auto events = RichTake();
            std::size_t sent = 0;
            int steps = 0;
            int small = 0;
            bool resized = false;
            // Steps of about a quarter of a second, some shorter and longer.
            for (std::uint64_t frame = 2 * 44100; frame < 75 * 44100;
                 frame +=
                 (frame / 44100 % 7 == 3 ? 18025U : 11025U) - (steps % 5 == 2 ? 6000U : 0U)) {
                if (frame > 50 * 44100 && !resized) {
                    timeline.resize(timeline.width() - 140, timeline.height() + 40);
                    resized = true;
                }
                // The render thread runs a little ahead of the clock.
                for (; sent < events.size() && events[sent].frame <= frame + 8000; ++sent) {
                    SendEvent(events[sent]);
                }
                player.Frames = frame;
                painted.area = 0;
                timeline.Advance();
                QCoreApplication::processEvents();
                small += painted.area * 2 < timeline.width() * timeline.height();
                auto* store = timeline.backingStore()->paintDevice();
                QCOMPARE(store->devType(), int{QInternal::Image});
                const QImage shown =
                    static_cast<QImage*>(store)->convertToFormat(QImage::Format_RGB32);
                const QImage whole =
                    timeline.grab().toImage().convertToFormat(QImage::Format_RGB32);
                QCOMPARE(shown.size(), whole.size());
                int differing = 0;
                for (int y = 0; y < whole.height(); ++y) {
                    for (int x = 0; x < whole.width(); ++x) {
                        differing += shown.pixel(x, y) != whole.pixel(x, y);
                    }
                }
                QVERIFY2(
                    differing == 0,
                    qPrintable(
                        QStringLiteral("%1 pixels differ at frame %2").arg(differing).arg(frame)));
                ++steps;
            }
            QCOMPARE(timeline.Model().Lanes().size(), std::size_t{4});
            QVERIFY2(small * 2 > steps,
                     qPrintable(QStringLiteral("%1 of %2").arg(small).arg(steps)));
            FamilyMix::Clear();
        }
        SetMainThreadDispatcher(nullptr);
    }
};

QTEST_MAIN(TimelineWindowTest)
#include "TimelineWindowTest.moc"

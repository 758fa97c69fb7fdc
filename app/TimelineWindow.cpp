#include "app/TimelineWindow.h"

#include "audio/output/AudioOutput.h"
#include "export/TimelinePicture.h"
#include "sound/MainThread.h"

#include <QImage>
#include <QPainter>
#include <QScreen>

#include <cairo.h>

#include <algorithm>

namespace vorlane {
namespace {

// How much of the track the window shows at once.
constexpr std::uint64_t kShownFrames = std::uint64_t{30} * audio::kOutputRate;

} // namespace

TimelineWindow::TimelineWindow(QWidget* Parent)
    : QWidget(Parent, Qt::Window), FModel(std::make_unique<Timeline>()),
      FSelf(std::make_shared<TimelineWindow*>(this)) {
    setObjectName(QStringLiteral("frmTimeline"));
    setWindowTitle(QStringLiteral("Timeline - Vorlane - music player"));
    resize(900, 260);
    connect(&FRepaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

TimelineWindow::~TimelineWindow() {
    SetTraceSink(nullptr);
    *FSelf = nullptr;
}

void TimelineWindow::showEvent(QShowEvent* /*Event*/) {
    const auto* display = screen();
    const double rate = display != nullptr ? display->refreshRate() : 60.0;
    FRepaint.start(static_cast<int>(1000.0 / std::max(rate, 1.0)));
    SetTraceSink(this);
}

void TimelineWindow::hideEvent(QHideEvent* /*Event*/) {
    SetTraceSink(nullptr);
    FRepaint.stop();
}

void TimelineWindow::Record(const TraceEvent& Event) {
    PostToMainThread([self = std::weak_ptr(FSelf), record = TraceRecord::Of(Event)] {
        if (const auto window = self.lock(); window && *window != nullptr) {
            (*window)->Add(record);
        }
    });
}

void TimelineWindow::Add(const TraceRecord& Event) {
    // A sequence starting after the last one ended (or on an empty picture) is a
    // new track.
    if (Event.kind == TraceKind::SequencePlay && (FModel->TrackEnd() || FModel->Lanes().empty())) {
        FModel = std::make_unique<Timeline>();
        FOrigin = Event.frame;
    }
    FModel->Add(Event);
}

void TimelineWindow::paintEvent(QPaintEvent* /*Event*/) {
    const auto now = FModel->TrackEnd().value_or(std::max(audio::EngineTime(), FOrigin));
    const auto to = std::max(now, FOrigin + kShownFrames);
    const TimelineSpan span{to - kShownFrames, to, now};
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    auto* surface =
        cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, image.width(),
                                            image.height(), static_cast<int>(image.bytesPerLine()));
    auto* cr = cairo_create(surface);
    DrawTimeline(cr, *FModel, span, image.width(), image.height());
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    QPainter(this).drawImage(0, 0, image);
}

} // namespace vorlane

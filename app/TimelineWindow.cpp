#include "app/TimelineWindow.h"

#include "audio/output/AudioOutput.h"
#include "player/TimelinePicture.h"
#include "sound/MainThread.h"

#include <QImage>
#include <QPainter>
#include <QScreen>

#include <cairo.h>

#include <algorithm>
#include <array>

namespace vorlane {
namespace {

// How much of the track the window shows at once.
constexpr std::uint64_t kShownFrames = std::uint64_t{30} * audio::kOutputRate;

// The picture is drawn for a light background. On a dark palette its
// lightness is turned over with hues kept (c -> max + min - c turns the hue
// half round, 255 - c turns it back and the lightness over), and the result
// spans the palette's base to its text colour.
void InPaletteColours(QImage& Image, const QPalette& Palette) {
    const QColor base = Palette.color(QPalette::Base);
    const QColor text = Palette.color(QPalette::Text);
    if (base.lightness() >= text.lightness()) {
        return;
    }
    const std::array<int, 3> from{base.red(), base.green(), base.blue()};
    const std::array<int, 3> to{text.red(), text.green(), text.blue()};
    for (int y = 0; y < Image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(Image.scanLine(y));
        for (int x = 0; x < Image.width(); ++x) {
            const std::array<int, 3> c{qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            const int sum = std::max({c[0], c[1], c[2]}) + std::min({c[0], c[1], c[2]});
            std::array<int, 3> out{};
            for (std::size_t k = 0; k < 3; ++k) {
                const int turned = 255 - sum + c[k];
                out[k] = from[k] + (to[k] - from[k]) * turned / 255;
            }
            line[x] = qRgb(out[0], out[1], out[2]);
        }
    }
}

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
    TraceRecord rebased = Event;
    rebased.frame -= std::min(FOrigin, rebased.frame);
    rebased.dueFrame -= std::min(FOrigin, rebased.dueFrame);
    FModel->Add(rebased);
}

void TimelineWindow::SetTrack(const QString& Name) {
    FTrack = Name;
    update();
}

void TimelineWindow::paintEvent(QPaintEvent* /*Event*/) {
    const auto engine = audio::EngineTime();
    const auto now = FModel->TrackEnd().value_or(engine - std::min(FOrigin, engine));
    const auto to = std::max(now, kShownFrames);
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
    InPaletteColours(image, palette());
    QPainter painter(this);
    painter.drawImage(0, 0, image);
    if (FModel->Lanes().empty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         FTrack.isEmpty() ? QStringLiteral("Nothing is playing.")
                                          : QStringLiteral("\"%1\" is a single sound: it has no "
                                                           "families to show.")
                                                .arg(FTrack));
    }
}

} // namespace vorlane

#include "app/TimelineWindow.h"

#include "app/ScreenFit.h"
#include "audio/output/AudioOutput.h"
#include "export/TimelinePicture.h"
#include "player/Transport.h"
#include "sound/FamilyMix.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTransform>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vorlane {
namespace {

// How much of the track the window shows at once.
constexpr std::uint64_t kShownFrames = std::uint64_t{30} * audio::kOutputRate;
// The M and S toggles at the right of a lane's header.
constexpr int kButtonWidth = 20;
constexpr int kButtonHeight = 16;
constexpr int kButtonGap = 4;
// The picture moves no more often than this (in steps of a few pixels): a
// repaint, however small, costs more than the player's own work, and a 30 s
// span reads as well at this rate.
constexpr double kLeastRepaintMs = 250;

// Whole seconds, rounded down, with minutes that run on past 59: 65.9 seconds of frames give
// "1:05", 75 minutes give "75:00".
QString ElapsedText(std::uint64_t frames) {
    const auto seconds = frames / audio::kOutputRate;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void PaintToggle(QPainter& painter, const QRect& box, const QString& letter, bool on,
                 const QColor& onColour) {
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(on ? onColour : QColor(245, 245, 245));
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(on ? Qt::white : QColor(60, 60, 60));
    painter.drawText(box, Qt::AlignCenter, letter);
}

// The picture is drawn for a light background. On a dark palette its
// lightness is turned over with hues kept (c -> max + min - c turns the hue
// half round, 255 - c turns it back and the lightness over), and the result
// spans the palette's base to its text colour.
void InPaletteColours(QImage& Image, const QRect& Area, const QPalette& Palette) {
    const QColor base = Palette.color(QPalette::Base);
    const QColor text = Palette.color(QPalette::Text);
    if (base.lightness() >= text.lightness()) {
        return;
    }
    const std::array<int, 3> from{base.red(), base.green(), base.blue()};
    const std::array<int, 3> to{text.red(), text.green(), text.blue()};
    const QRect within = Area.intersected(Image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(Image.scanLine(y));
        for (int x = within.left(); x <= within.right(); ++x) {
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

// Cairo's format of a QImage format, if it has one.
std::optional<cairo_format_t> CairoFormatOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_ARGB32_Premultiplied:
        return CAIRO_FORMAT_ARGB32;
    case QImage::Format_RGB32:
        return CAIRO_FORMAT_RGB24;
    default:
        return std::nullopt;
    }
}

QRect AlignedRect(const TimelineRect& Rect) {
    return QRectF(Rect.x, Rect.y, Rect.width, Rect.height).toAlignedRect();
}

// The rectangles within the area, those that meet or touch (or meet a shape
// to be kept whole) joined into one, so that none cuts another or a shape.
std::vector<QRect> SeparateParts(const std::vector<TimelineRect>& Changed,
                                 const std::vector<TimelineRect>& Whole, const QRect& Area) {
    std::vector<QRect> parts;
    for (const auto& rect : Changed) {
        if (const QRect part = AlignedRect(rect) & Area; !part.isEmpty()) {
            parts.push_back(part);
        }
    }
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < parts.size() && !joined; ++i) {
            for (const auto& shape : Whole) {
                const QRect kept = AlignedRect(shape) & Area;
                if (parts[i].intersects(kept) && !parts[i].contains(kept)) {
                    parts[i] |= kept;
                    joined = true;
                }
            }
            for (std::size_t j = i + 1; j < parts.size() && !joined; ++j) {
                if (parts[i].adjusted(-1, -1, 1, 1).intersects(parts[j])) {
                    parts[i] |= parts[j];
                    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
            }
        }
    }
    return parts;
}

// A region's rectangles, those that make a rectangle together (the bands a
// region cuts a rectangle into) joined again.
std::vector<QRect> RectanglesOf(const QRegion& Region) {
    std::vector<QRect> rects(Region.begin(), Region.end());
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < rects.size() && !joined; ++j) {
                const QRect both = rects[i] | rects[j];
                if (both.width() * both.height() ==
                    rects[i].width() * rects[i].height() + rects[j].width() * rects[j].height()) {
                    rects[i] = both;
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
            }
        }
    }
    return rects;
}

// The timeline drawn into the image within the region, in the palette's
// colours: the same there as if all were drawn.
void DrawInto(QImage& Image, cairo_format_t Format, const QRegion& Region, const Timeline& Model,
              TimelineSpan Span, QSize Size, const QPalette& Palette) {
    auto* surface =
        cairo_image_surface_create_for_data(Image.bits(), Format, Image.width(), Image.height(),
                                            static_cast<int>(Image.bytesPerLine()));
    auto* cr = cairo_create(surface);
    // At the image's own pixels, so that a scale factor keeps it sharp.
    const qreal ratio = Image.devicePixelRatio();
    cairo_scale(cr, ratio, ratio);
    // A rectangle at a time: within a clip of several, cairo blends the edges
    // of shapes a shade apart from a whole drawing.
    for (const QRect& part : RectanglesOf(Region)) {
        cairo_save(cr);
        cairo_rectangle(cr, part.x(), part.y(), part.width(), part.height());
        cairo_clip(cr);
        DrawTimeline(cr, Model, Span, Size.width(), Size.height());
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    for (const QRect& part : Region) {
        const QRectF pixels(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio);
        InPaletteColours(Image, pixels.toAlignedRect(), Palette);
    }
}

} // namespace

TimelineWindow::TimelineWindow(QWidget* Parent, const vorlane::Transport& Transport)
    : QWidget(Parent, Qt::Window), FTransport(Transport), FModel(std::make_unique<Timeline>()) {
    setObjectName(QStringLiteral("frmTimeline"));
    setWindowTitle(QStringLiteral("Timeline - Vorlane - music player"));
    resize(900, 260);
    new ScreenFit(*this); // narrower on a small screen: the axis scales to the width
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent); // the picture covers it all: nothing to erase first
    connect(&FRepaint, &QTimer::timeout, this, &TimelineWindow::Advance);
}

// The picture moves only while a take with lanes plays; else only new events
// change it. A look at the trace that finds nothing new costs no repaint.
void TimelineWindow::Advance() {
    if (Sync() || FModel->Lanes().empty()) {
        return;
    }
    const auto span = ShownSpan();
    if (span.now == FSpan.now) {
        return;
    }
    const QRect moving = MovingArea();
    QRegion region;
    if (const auto move = TimelineMoveBetween(*FModel, FSpan, span, width(), height())) {
        if (move->shift > 0) {
            scroll(-move->shift, 0, moving); // in the backing store; what comes in is repainted
        }
        for (const QRect& part : SeparateParts(move->changed, move->whole, moving)) {
            region += part;
        }
    } else {
        region = moving;
    }
    if (span.now / audio::kOutputRate != FSpan.now / audio::kOutputRate) {
        region += ClockArea();
    }
    FSpan = span;
    update(region);
}

void TimelineWindow::ShowAll() {
    FSpan = ShownSpan();
    FLegendTop = static_cast<int>(std::ceil(TimelineLegendTop(*FModel, width(), height())));
    update();
}

TimelineWindow::~TimelineWindow() = default;

void TimelineWindow::showEvent(QShowEvent* /*Event*/) {
    setFocus(Qt::ActiveWindowFocusReason); // the keys act here; nothing else takes them
    const auto* display = screen();
    const double rate = display != nullptr ? display->refreshRate() : 60.0;
    Sync();
    ShowAll();
    // No faster than the screen shows, than the picture scrolls by a pixel, or
    // than its least interval.
    const double pixelMs =
        1000.0 * static_cast<double>(kShownFrames) / audio::kOutputRate / std::max(width(), 1);
    FRepaint.start(
        static_cast<int>(std::max({1000.0 / std::max(rate, 1.0), pixelMs, kLeastRepaintMs})));
}

void TimelineWindow::hideEvent(QHideEvent* /*Event*/) {
    FRepaint.stop();
}

void TimelineWindow::resizeEvent(QResizeEvent* /*Event*/) {
    ShowAll();
}

bool TimelineWindow::Sync() {
    const auto trace = FTransport.Trace();
    bool changed = false;
    if (trace != FTrace) {
        FModel = std::make_unique<Timeline>();
        FTrace = trace;
        FCursor = {};
        FSelectedLane = 0;
        changed = true;
    }
    if (FTrace) {
        for (const auto& event : FTrace->EventsFrom(FCursor)) {
            FModel->Add(event);
            changed = true;
        }
    }
    if (changed) {
        ShowAll();
    }
    return changed;
}

void TimelineWindow::SetTrack(const QString& Name) {
    FTrack = Name;
    update();
}

// The take's clock: where it stands, or where it ended.
std::uint64_t TimelineWindow::Now() const {
    return FModel->TrackEnd().value_or(FTransport.Position());
}

QString TimelineWindow::MessageText() const {
    if (!FModel->Lanes().empty()) {
        return {};
    }
    return FTrack.isEmpty()
               ? QStringLiteral("Nothing is playing.")
               : QStringLiteral("\"%1\" is a single sound: it has no families to show.")
                     .arg(FTrack);
}

QString TimelineWindow::ClockText() const {
    return FModel->Lanes().empty() ? QString() : ElapsedText(Now());
}

// The last 30 s of the take's clock, or its first 30 s.
TimelineSpan TimelineWindow::ShownSpan() const {
    const auto now = Now();
    const auto to = std::max(now, kShownFrames);
    return {to - kShownFrames, to, now};
}

// Above the first lane, right of the names; the drawing leaves 10 pixels at
// the right of its scale.
QRect TimelineWindow::TimeAxis() const {
    const auto lane = LaneAreaOf(*FModel, 0);
    const int left = static_cast<int>(lane.namesWidth);
    return {left, 0, std::max(width() - left - 10, 10), static_cast<int>(lane.top)};
}

std::uint64_t TimelineWindow::FrameAt(int X) const {
    const auto span = ShownSpan();
    const QRect axis = TimeAxis();
    const double at = std::clamp(static_cast<double>(X - axis.left()) / axis.width(), 0.0, 1.0);
    return span.from + static_cast<std::uint64_t>(at * static_cast<double>(span.to - span.from));
}

void TimelineWindow::paintEvent(QPaintEvent* Event) {
    // New events, or a clock moved since (a grab): all at the clock as it is,
    // drawn again in full on the screen right after.
    if (!Sync() && (QRegion(rect()) - Event->region()).isEmpty() && ShownSpan().now != FSpan.now) {
        ShowAll();
    }
    QPainter painter(this);
    DrawPicture(painter, Event->region(), FSpan);
    if (FModel->Lanes().empty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, MessageText());
        return;
    }
    PaintLaneHeaders(painter, Event->region());
    if (Event->region().intersects(ClockArea())) {
        PaintElapsed(painter, FSpan.now);
    }
}

// Right of the names column and above the legend: what moves with the take's clock.
QRect TimelineWindow::MovingArea() const {
    const int left = static_cast<int>(LaneAreaOf(*FModel, 0).namesWidth);
    return {left, 0, std::max(width() - left, 0), FLegendTop};
}

// Straight into the window's backing store when cairo can draw on it (no copy,
// and what lies outside the region stays as it was painted); else (a grab,
// another format or scale) through an image of its own.
void TimelineWindow::DrawPicture(QPainter& painter, const QRegion& Region, TimelineSpan Span) {
    auto* engine = painter.paintEngine();
    auto* device = engine != nullptr ? engine->paintDevice() : nullptr;
    if (device != nullptr && device->devType() == QInternal::Image) {
        auto& image = *static_cast<QImage*>(device);
        const auto format = CairoFormatOf(image.format());
        // At a whole scale factor, so that the region's edges are whole pixels.
        const qreal ratio = image.devicePixelRatio();
        if (format && ratio == std::round(ratio) &&
            painter.deviceTransform() == QTransform::fromScale(ratio, ratio) &&
            image.width() >= width() * ratio && image.height() >= height() * ratio) {
            DrawInto(image, *format, Region, *FModel, Span, size(), palette());
            return;
        }
    }
    const qreal ratio = devicePixelRatioF();
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    DrawInto(image, CAIRO_FORMAT_ARGB32, Region, *FModel, Span, size(), palette());
    painter.drawImage(0, 0, image);
}

// With a lane top of 100, a height of 40 and a names width of 120, the box starts at x 96, y 112.
QRect TimelineWindow::SoloButton(std::size_t Lane) const {
    const auto area = LaneAreaOf(*FModel, Lane);
    const int right = static_cast<int>(area.namesWidth) - kButtonGap;
    const int top = static_cast<int>(area.top + (area.height - kButtonHeight) / 2);
    return {right - kButtonWidth, top, kButtonWidth, kButtonHeight};
}

QRect TimelineWindow::MuteButton(std::size_t Lane) const {
    return SoloButton(Lane).translated(-(kButtonWidth + kButtonGap), 0);
}

// A family that is not heard has its lane washed out; the selected lane (the
// one the keys act on) is framed while the window has the focus.
void TimelineWindow::PaintLaneHeaders(QPainter& painter, const QRegion& Region) {
    const auto& lanes = FModel->Lanes();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const auto& family = lanes[i].family;
        const auto area = LaneAreaOf(*FModel, i);
        const QRect lane(0, static_cast<int>(area.top), width(), static_cast<int>(area.height));
        if (FamilyMix::Gain(family) == 0.0F) {
            painter.fillRect(lane, QColor(255, 255, 255, 170)); // within the region only
        }
        if (!Region.intersects(
                QRect(0, lane.top(), static_cast<int>(area.namesWidth), lane.height()))) {
            continue; // the toggles are not to be painted again
        }
        PaintToggle(painter, MuteButton(i), QStringLiteral("M"), FamilyMix::Muted(family),
                    QColor(200, 60, 40));
        PaintToggle(painter, SoloButton(i), QStringLiteral("S"), FamilyMix::Soloed(family),
                    QColor(220, 160, 20));
        if (hasFocus() && i == FSelectedLane) {
            painter.setPen(QPen(palette().highlight().color(), 2));
            painter.setBrush(Qt::NoBrush);
            // Within the names column, pen and all: the moving area redraws what lies right of it.
            painter.drawRect(
                lane.adjusted(1, 1, -1, -1)
                    .intersected(QRect(0, lane.top(), static_cast<int>(area.namesWidth) - 1,
                                       lane.height())));
            painter.drawRect((FSoloMarked ? SoloButton(i) : MuteButton(i)).adjusted(-2, -2, 2, 2));
        }
    }
}

QRect TimelineWindow::ClockArea() const {
    const auto area = LaneAreaOf(*FModel, 0);
    return {6, static_cast<int>(area.top) - 20, static_cast<int>(area.namesWidth) - 12, 18};
}

void TimelineWindow::PaintElapsed(QPainter& painter, std::uint64_t now) {
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(ClockArea(), Qt::AlignLeft | Qt::AlignVCenter,
                     FModel->Lanes().empty() ? QString() : ElapsedText(now));
}

// Lane has to be below the lane count, which both callers ensure.
void TimelineWindow::ToggleMute(std::size_t Lane) {
    const auto& family = FModel->Lanes()[Lane].family;
    FamilyMix::SetMuted(family, !FamilyMix::Muted(family));
    update();
}

void TimelineWindow::ToggleSolo(std::size_t Lane) {
    const auto& family = FModel->Lanes()[Lane].family;
    FamilyMix::SetSoloed(family, !FamilyMix::Soloed(family));
    update();
}

void TimelineWindow::mousePressEvent(QMouseEvent* Event) {
    Sync(); // the lanes as they are now
    const auto at = Event->position().toPoint();
    FSeeking = !FModel->Lanes().empty() && TimeAxis().contains(at);
    if (FSeeking) {
        return;
    }
    for (std::size_t i = 0; i < FModel->Lanes().size(); ++i) {
        if (MuteButton(i).contains(at)) {
            FSelectedLane = i;
            ToggleMute(i);
            return;
        }
        if (SoloButton(i).contains(at)) {
            FSelectedLane = i;
            ToggleSolo(i);
            return;
        }
    }
    QWidget::mousePressEvent(Event);
}

// A drag along the axis seeks once, where it is let go.
void TimelineWindow::mouseReleaseEvent(QMouseEvent* Event) {
    if (std::exchange(FSeeking, false)) {
        emit SeekRequested(FrameAt(Event->position().toPoint().x()));
        return;
    }
    QWidget::mouseReleaseEvent(Event);
}

void TimelineWindow::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape || Event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    Sync();
    const auto count = FModel->Lanes().size();
    if (count == 0) {
        QWidget::keyPressEvent(Event);
        return;
    }
    FSelectedLane = std::min(FSelectedLane, count - 1);
    switch (Event->key()) {
    case Qt::Key_Up:
        FSelectedLane = FSelectedLane == 0 ? count - 1 : FSelectedLane - 1;
        update();
        break;
    case Qt::Key_Down:
        FSelectedLane = (FSelectedLane + 1) % count;
        update();
        break;
    case Qt::Key_M:
        ToggleMute(FSelectedLane);
        break;
    case Qt::Key_S:
        ToggleSolo(FSelectedLane);
        break;
    case Qt::Key_Space:
        if (FSoloMarked) {
            ToggleSolo(FSelectedLane);
        } else {
            ToggleMute(FSelectedLane);
        }
        break;
    default:
        QWidget::keyPressEvent(Event);
    }
}

// Tab and Shift+Tab walk the toggles, M then S of each lane, wrapping around.
bool TimelineWindow::focusNextPrevChild(bool Next) {
    const auto count = FModel->Lanes().size();
    if (count == 0) {
        return false;
    }
    const std::size_t position = std::min(FSelectedLane, count - 1) * 2 + (FSoloMarked ? 1 : 0);
    const std::size_t next = (position + (Next ? 1 : 2 * count - 1)) % (2 * count);
    FSelectedLane = next / 2;
    FSoloMarked = next % 2 == 1;
    update();
    return true;
}

} // namespace vorlane

#pragma once

#include "export/TimelinePicture.h"
#include "player/TakeTrace.h"
#include "sound/Timeline.h"

#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorlane {

class Transport;

// View > Timeline: draws what the take's families do, live, scrolling with the
// take's clock, with its elapsed time. It reads the take's trace, which the
// transport keeps from the take's first frame whether or not the window is
// shown, so opened at any time it shows the whole take; each new take starts a
// new picture. Each lane's header has M (mute) and S (solo) toggles for its
// family: a click, or Up/Down to pick a lane and M or S; the state belongs to
// the family name (sound/FamilyMix.h), so it holds from track to track while
// the player runs. Hidden, its timer stops, so it costs nothing.
class TimelineWindow final : public QWidget {
    Q_OBJECT

public:
    TimelineWindow(QWidget* Parent, const vorlane::Transport& Transport);
    ~TimelineWindow() override;
    TimelineWindow(const TimelineWindow&) = delete;
    TimelineWindow& operator=(const TimelineWindow&) = delete;

    // Main thread: brings the model up to the take's trace (a new take starts
    // a new model); true when that changed it, and then all is drawn again.
    bool Sync();
    // Main thread: brings the picture up to the take's trace and clock, as the
    // window's timer does while it is shown: what only moved is scrolled, and
    // what changed drawn again.
    void Advance();
    // The display name of the started track; empty when stopped.
    void SetTrack(const QString& Name);
    const Timeline& Model() const { return *FModel; }
    // Where a lane's toggles are, in window coordinates.
    QRect MuteButton(std::size_t Lane) const;
    QRect SoloButton(std::size_t Lane) const;
    std::size_t SelectedLane() const { return FSelectedLane; }
    // The marked toggle of the selected lane, which Space switches: S or else M.
    bool SoloMarked() const { return FSoloMarked; }
    // What the window shows in words, for screen readers too: the message shown
    // instead of lanes (empty while lanes are shown), the elapsed time and
    // where it is drawn.
    QString MessageText() const;
    QString ClockText() const;
    QRect ClockArea() const;
    void ToggleMute(std::size_t Lane);
    void ToggleSolo(std::size_t Lane);
    // The time axis, in window coordinates, and the take's frame at x on it.
    QRect TimeAxis() const;
    std::uint64_t FrameAt(int X) const;

signals:
    // A click or drag on the time axis, released at Frame of the take's clock.
    void SeekRequested(std::uint64_t Frame);

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

private:
    TimelineSpan ShownSpan() const;
    // The model drawn over the span within the region.
    void DrawPicture(QPainter& painter, const QRegion& Region, TimelineSpan Span);
    // Draws it all again, at the clock as it is now.
    void ShowAll();
    // The lanes' washes, and their toggles where the region meets them.
    void PaintLaneHeaders(QPainter& painter, const QRegion& Region);
    QRect MovingArea() const;
    void PaintElapsed(QPainter& painter, std::uint64_t now);
    std::uint64_t Now() const; // frames into the track

    const vorlane::Transport& FTransport;
    std::unique_ptr<Timeline> FModel;
    std::shared_ptr<const TakeTrace> FTrace; // the take the model shows
    TraceCursor FCursor;
    std::size_t FSelectedLane = 0;
    bool FSoloMarked = false;
    bool FSeeking = false; // the mouse went down on the time axis
    QString FTrack;
    QTimer FRepaint;
    // What the picture shows, or will once its pending repaints are done:
    // every repaint draws this span, so that the parts drawn match.
    TimelineSpan FSpan;
    int FLegendTop = 0; // where the legend starts, for the size
};

} // namespace vorlane

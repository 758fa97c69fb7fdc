#pragma once

#include "sound/Timeline.h"
#include "sound/Trace.h"

#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorlane {

// View > Timeline: draws what the playing track's families do, live, scrolling
// with engine time, with the track's elapsed time. Each lane's header has M
// (mute) and S (solo) toggles for its family: a click, or Up/Down to pick a lane
// and M or S; the state belongs to the family name (sound/FamilyMix.h), so it
// holds from track to track while the player runs. While it is shown it is the sequencer's trace
// sink: events arrive on the render thread under the sound lock, are copied and posted to the main
// thread, and only there touch the model. Hidden, it is no sink and its timer stops, so it costs
// nothing.
class TimelineWindow final : public QWidget, private TraceSink {
    Q_OBJECT

public:
    explicit TimelineWindow(QWidget* Parent);
    ~TimelineWindow() override;
    TimelineWindow(const TimelineWindow&) = delete;
    TimelineWindow& operator=(const TimelineWindow&) = delete;

    // Main thread: adds an event to the model, starting a new one at each track.
    // Frames count from the track's start, so that its time axis starts at 0.
    void Add(const TraceRecord& Event);
    // The display name of the started track; empty when stopped.
    void SetTrack(const QString& Name);
    const Timeline& Model() const { return *FModel; }
    // Where a lane's toggles are, in window coordinates.
    QRect MuteButton(std::size_t Lane) const;
    QRect SoloButton(std::size_t Lane) const;
    std::size_t SelectedLane() const { return FSelectedLane; }

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // Render thread, under the sound lock.
    void Record(const TraceEvent& Event) override;
    void Tick();
    void PaintLaneHeaders(QPainter& painter);
    void PaintElapsed(QPainter& painter, std::uint64_t now);
    void ToggleMute(std::size_t Lane);
    void ToggleSolo(std::size_t Lane);

    std::unique_ptr<Timeline> FModel;
    std::uint64_t FOrigin = 0; // the engine frame the current track started at
    std::size_t FSelectedLane = 0;
    QString FTrack;
    QTimer FRepaint;
    bool FChanged = false; // an event came since the last repaint
    // Posted events look the window up through this, so that one arriving after
    // the window is gone does nothing.
    std::shared_ptr<TimelineWindow*> FSelf;
};

} // namespace vorlane

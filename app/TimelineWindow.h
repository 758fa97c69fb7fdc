#pragma once

#include "sound/Timeline.h"
#include "sound/Trace.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace vorlane {

// View > Timeline: draws what the playing track's families do, live, scrolling
// with engine time. While it is shown it is the sequencer's trace sink: events
// arrive on the render thread under the sound lock, are copied and posted to the
// main thread, and only there touch the model. Hidden, it is no sink and its
// timer stops, so it costs nothing.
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

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    // Render thread, under the sound lock.
    void Record(const TraceEvent& Event) override;

    std::unique_ptr<Timeline> FModel;
    std::uint64_t FOrigin = 0; // the engine frame the current track started at
    QString FTrack;
    QTimer FRepaint;
    // Posted events look the window up through this, so that one arriving after
    // the window is gone does nothing.
    std::shared_ptr<TimelineWindow*> FSelf;
};

} // namespace vorlane

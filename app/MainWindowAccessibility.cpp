#include "app/MainWindow.h"

#include "app/TimelineAccessible.h"
#include "app/TrackListBox.h"

#include <QMenu>
#include <QMenuBar>

namespace vorlane {

// Names for what has no caption of its own, and the started entry's state in
// words (sighted users see it in bold).
void TfrmMain::BuildAccessibility() {
    InstallTimelineAccessibility();
    menuBar()->setAccessibleName(QStringLiteral("Menu bar"));
    popTracks->setAccessibleName(QStringLiteral("Track menu"));
    connect(this, &TfrmMain::PlaybackChanged, this, &TfrmMain::DescribeStartedEntry);
}

void TfrmMain::DescribeStartedEntry() {
    const Playback state = State();
    const int started = state == Playback::Stopped ? -1 : CurrentTrackIndex();
    const QVariant words =
        state == Playback::Paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
    for (int i = 0; i < lstTracks->count(); ++i) {
        QListWidgetItem* item = lstTracks->item(i);
        const QVariant wanted = i == started ? words : QVariant();
        if (item->data(Qt::AccessibleDescriptionRole) != wanted) {
            item->setData(Qt::AccessibleDescriptionRole, wanted);
        }
    }
}

} // namespace vorlane

#include "app/MainWindow.h"

#include "app/TrackListBox.h"
#include "app/TrackPlayer.h"

#include <QLineEdit>

namespace vorlane {
namespace {

QString WhyUnplayable(const QString& Id) {
    return QStringLiteral("The archive holds no sequence or sound named %1.").arg(Id);
}

} // namespace

// Until the soundtrack is loaded nothing is known to be missing.
bool TfrmMain::EntryPlayable(int Index) const {
    return !FActivated || FPlayer.HasTrack(FTrackIds[Index].toStdString());
}

// The marks travel with their entries when the list is reordered; they are
// drawn again in the colours of a new palette.
void TfrmMain::MarkUnplayableEntries() {
    const QBrush greyed = palette().brush(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < lstTracks->count(); ++i) {
        QListWidgetItem* item = lstTracks->item(i);
        if (EntryPlayable(i)) {
            item->setData(Qt::ForegroundRole, QVariant());
            item->setData(Qt::ToolTipRole, QVariant());
        } else {
            item->setForeground(greyed);
            item->setToolTip(WhyUnplayable(FTrackIds[i]));
        }
    }
}

// Says why instead of showing a track as playing that never sounds; what was
// playing goes on. A start before any activation loads the soundtrack first.
bool TfrmMain::RefuseUnplayable(int Index) {
    EnsureLoaded();
    if (EntryPlayable(Index)) {
        return false;
    }
    if (FCurrentTrack.isEmpty()) {
        edtTrack->clear();
    }
    ShowNotice(QStringLiteral("msgUnplayable"),
               QStringLiteral("\"%1\" cannot be played: %2")
                   .arg(lstTracks->item(Index)->text(), WhyUnplayable(FTrackIds[Index])));
    return true;
}

} // namespace vorlane

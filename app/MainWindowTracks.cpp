/*
 * Fills the track list from the settings file, writes it back, and handles renaming, hints and
 * reordering by drag. The list widget, FTrackIds and FDefaultNames run in parallel: one index
 * means the same track in all three, so whatever adds, removes or moves an entry must do so in
 * each. A mouse press sets the selection and FDragIndex, on which the popup menu and the drag then
 * rely.
 */
#include "app/MainWindow.h"

#include "app/TrackListBox.h"
#include "archive/ArchiveLocation.h"
#include "archive/IniFile.h"
#include "player/TrackSettings.h"
#include "sound/TrackTable.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <exception>

namespace vorlane {
namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString ToQString(std::string_view Text) {
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// Each entry keeps the bytes its name was read as: a name that is not UTF-8
// is saved as it was unless the user renamed the entry.
constexpr int StoredNameRole = Qt::UserRole;

// Compares the shown text with the decoded stored bytes to tell whether the entry was renamed. A
// stored lone byte E9 is shown as a replacement character; if that text is untouched, E9 is
// written back, while a rename to "é" is saved as C3 A9.
std::string NameToSave(const QListWidgetItem& Item) {
    const QByteArray stored = Item.data(StoredNameRole).toByteArray();
    const QString text = Item.text();
    return (text == QString::fromUtf8(stored) ? stored : text.toUtf8()).toStdString();
}

} // namespace

void TfrmMain::LoadTrackList() {
    const IniFile settings(TrackSettingsFile);
    if (!settings.ReadError().empty()) {
        // The list still shows every track, with the default names and order.
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("The track names could not be read: %1")
                                 .arg(QString::fromStdString(settings.ReadError())));
    }
    FTrackIds.clear();
    lstTracks->clear();
    FDefaultNames.clear();
    for (const TrackEntry& entry : ReadTrackList(settings)) {
        // Constructing the item with the list as its parent also appends it, so no addItem
        // follows.
        auto* item = new QListWidgetItem(QString::fromStdString(entry.Name), lstTracks);
        item->setData(StoredNameRole, QByteArray::fromStdString(entry.Name));
        FTrackIds.append(ToQString(TrackIds[entry.TableIndex]));
        FDefaultNames.append(ToQString(DefaultTrackNames[entry.TableIndex]));
    }
}

void TfrmMain::SaveTrackList() {
    std::vector<TrackEntry> entries;
    for (int i = 0; i < lstTracks->count(); ++i) {
        const std::string id = FTrackIds[i].toStdString();
        // The position in TrackIds is the table index, which reverses the lookup in LoadTrackList.
        // The identifiers in FTrackIds were taken from that table, so the search finds them.
        const auto table = std::find(TrackIds.begin(), TrackIds.end(), id);
        entries.push_back(
            {static_cast<std::size_t>(table - TrackIds.begin()), NameToSave(*lstTracks->item(i))});
    }
    // An error ends here as a warning, so the caller carries on: the export dialog, for one, still
    // opens.
    try {
        CreateFolderOf(TrackSettingsFile);
        IniFile settings(TrackSettingsFile);
        WriteTrackList(settings, entries);
        settings.UpdateFile();
    } catch (const std::exception& error) {
        WarnSettingsNotSaved(TrackSettingsFile,
                             std::string("The track names and order could not be saved: ") +
                                 error.what());
    }
}

// Searches by identifier on each call, so the answer stays right after entries have been moved.
// The result is -1 when no identifier matches.
int TfrmMain::CurrentTrackIndex() const {
    for (int i = 0; i < FTrackIds.size(); ++i) {
        if (FTrackIds[i].compare(FCurrentTrack, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void TfrmMain::SetDisplayName(int Index, const QString& Name) {
    // The track box shows the started track's name, so it changes only when that entry is the one
    // renamed.
    if (Index == CurrentTrackIndex() && btnStop->isEnabled()) {
        edtTrack->setText(Name);
    }
    lstTracks->item(Index)->setText(Name);
    // Makes the next mouse move work out the hint again, even if the pointer is still on the same
    // entry.
    FHintIndex = -1;
    emit PlaybackChanged(); // the started track's name
}

void TfrmMain::lstTracksMouseDown(QPoint Pos, Qt::MouseButton /*Button*/) {
    FDragIndex = lstTracks->IndexAt(Pos);
    // Any button selects, so the popup menu acts on the entry under the pointer. A negative index,
    // for a press on no entry, keeps the menu from opening and leaves the drag nothing to move.
    lstTracks->Select(FDragIndex);
    FPopupEnabled = FDragIndex >= 0;
}

void TfrmMain::lstTracksContextMenu(QPoint Pos) {
    if (FPopupEnabled) {
        popTracks->popup(lstTracks->viewport()->mapToGlobal(Pos));
    }
}

void TfrmMain::popTracksPopup() {
    const int selected = lstTracks->SelectedIndex();
    if (selected >= 0) {
        // Restoring is offered only where the shown name differs from the default.
        mnuRestoreName->setVisible(lstTracks->item(selected)->text() != FDefaultNames[selected]);
    }
}

void TfrmMain::mnuRenameClick() {
    const int selected = lstTracks->SelectedIndex();
    if (selected < 0) {
        return;
    }
    const QString current = lstTracks->item(selected)->text();
    bool confirmed = false;
    const QString name = QInputDialog::getText(
        this, QStringLiteral("Rename"), QStringLiteral("Please enter the new name for this song"),
        QLineEdit::Normal, current, &confirmed);
    // A cancelled dialog returns an empty string, so the old name is set again instead.
    SetDisplayName(selected, confirmed ? name : current);
}

void TfrmMain::mnuRestoreNameClick() {
    const int selected = lstTracks->SelectedIndex();
    if (selected >= 0) {
        SetDisplayName(selected, FDefaultNames[selected]);
    }
}

void TfrmMain::lstTracksMouseMove(QPoint Pos) {
    if (FDragging) {
        return;
    }
    const int index = lstTracks->IndexAt(Pos);
    if (index == FHintIndex || index < 0) {
        return;
    }
    // Hides a hint still showing for the previous entry. The tool tip belongs to the whole list,
    // so it is replaced for each entry entered; an empty one shows nothing.
    QToolTip::hideText();
    const bool renamed = lstTracks->item(index)->text() != FDefaultNames[index];
    lstTracks->setToolTip(renamed ? FDefaultNames[index] : QString());
    FHintIndex = index;
}

void TfrmMain::lstTracksStartDrag() {
    FDragging = true;
}

void TfrmMain::lstTracksEndDrag() {
    FDragging = false;
}

void TfrmMain::lstTracksDragOver(QPoint Pos) {
    constexpr int ScrollZone = 4;
    // Near the top edge, each drag event scrolls the list up by one entry.
    if (Pos.y() < ScrollZone && lstTracks->TopIndex() > 0) {
        lstTracks->SetTopIndex(lstTracks->TopIndex() - 1);
    }
    // Looked up after the scrolling, which may have put another entry under the same point.
    const int target = lstTracks->IndexAt(Pos);
    if (target >= 0 && target != FDragIndex && FDragIndex >= 0) {
        MoveEntry(FDragIndex, target);
        // The dragged entry now sits at the target. After a move from 2 to 5 FDragIndex is 5, so
        // further events over entry 5 move nothing.
        FDragIndex = target;
        lstTracks->Select(target);
    }
}

void TfrmMain::MoveEntry(int From, int To) {
    // The item is taken out before it is inserted, so To counts in the shortened list, as
    // QList::move does. Moving 0 to 2 in A B C D leaves B C D, then B C A D, in all three lists.
    // The item keeps its stored name bytes and its font.
    lstTracks->insertItem(To, lstTracks->takeItem(From));
    FTrackIds.move(From, To);
    FDefaultNames.move(From, To);
    emit PlaybackChanged(); // what comes before and after the started track
}

} // namespace vorlane

/*
 * Opens the window's export dialog, building it only when the window has none, and feeds it the
 * selected entry and the current take through signals, so an open dialog follows the list.
 */
#include "app/ExportDialog.h"
#include "app/MainWindow.h"
#include "app/TrackListBox.h"
#include "archive/ArchiveLocation.h"
#include "player/Transport.h"

namespace vorlane {

// Modeless: the list keeps playing while the export runs in its own process.
void TfrmMain::mnuExportClick() {
    SaveTrackList(); // the export reads the list's names and order from it
    auto* dialog = findChild<ExportDialog*>();
    if (dialog == nullptr) {
        // As a child of the window it is found again next time, so the connections below are not
        // made twice.
        dialog = new ExportDialog(ExportDialog::DefaultCli(), QString::fromStdString(SoundFileName),
                                  this);
        const auto offerSelection = [this, dialog] {
            const int selected = lstTracks->SelectedIndex();
            dialog->SetSelection(selected < 0 ? QString() : FTrackIds[selected],
                                 selected < 0 ? QString() : lstTracks->item(selected)->text());
        };
        // With the dialog as context, the connection ends with it and the captured pointer cannot
        // dangle.
        connect(lstTracks, &TrackListBox::itemSelectionChanged, dialog, offerSelection);
        offerSelection();
        const auto offerTake = [this, dialog] {
            const auto& take = FTransport->CurrentTake();
            const auto entry =
                take ? FTrackIds.indexOf(QString::fromStdString(take->track)) : qsizetype{-1};
            // Entry -1 means no take, giving an empty name, or a track not in the list, named by
            // its identifier.
            dialog->SetTake(take, entry < 0 ? QString::fromStdString(take ? take->track : "")
                                            : lstTracks->item(static_cast<int>(entry))->text());
        };
        connect(this, &TfrmMain::TrackStarted, dialog, offerTake);
        offerTake();
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace vorlane

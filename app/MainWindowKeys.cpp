#include "app/MainWindow.h"

#include "app/TrackListBox.h"

#include <QAction>

#include <initializer_list>

namespace vorlane {

// Keys beside the list's own (FormKeyDown): a stop key, the keyboard's media
// keys while the window has the focus, and moving the selected entry, which
// is kept as a drag is, when the window closes.
void TfrmMain::BuildKeys() {
    const auto add = [this](const char* Name, std::initializer_list<QKeySequence> Keys,
                            void (TfrmMain::*Slot)()) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(Name));
        action->setShortcuts(QList<QKeySequence>(Keys));
        connect(action, &QAction::triggered, this, Slot);
        addAction(action);
    };
    add("actStop", {Qt::Key_Escape, Qt::Key_MediaStop}, &TfrmMain::Stop);
    add("actMediaPlay", {Qt::Key_MediaPlay}, &TfrmMain::Play);
    add("actMediaPause", {Qt::Key_MediaPause}, &TfrmMain::Pause);
    add("actMediaPlayPause", {Qt::Key_MediaTogglePlayPause}, &TfrmMain::PlayPause);
    add("actMediaNext", {Qt::Key_MediaNext}, &TfrmMain::Next);
    add("actMediaPrevious", {Qt::Key_MediaPrevious}, &TfrmMain::Previous);
    add("actMoveUp", {QKeySequence(Qt::ALT | Qt::Key_Up)}, &TfrmMain::MoveSelectedUp);
    add("actMoveDown", {QKeySequence(Qt::ALT | Qt::Key_Down)}, &TfrmMain::MoveSelectedDown);
}

void TfrmMain::MoveSelectedUp() {
    MoveSelected(-1);
}

void TfrmMain::MoveSelectedDown() {
    MoveSelected(1);
}

void TfrmMain::MoveSelected(int Step) {
    const int selected = lstTracks->SelectedIndex();
    const int target = selected + Step;
    if (selected < 0 || target < 0 || target >= lstTracks->count()) {
        return;
    }
    MoveEntry(selected, target);
    lstTracks->Select(target);
    lstTracks->scrollToItem(lstTracks->item(target));
}

} // namespace vorlane

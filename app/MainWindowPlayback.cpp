#include "app/MainWindow.h"

#include "app/TrackListBox.h"
#include "app/TrackPlayer.h"
#include "player/Transport.h"
#include "sound/AutoAdvance.h"
#include "sound/Level.h"
#include "sound/TrackEnded.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <exception>

namespace vorlane {

void TfrmMain::SetStarted(bool Started) {
    btnPause->setEnabled(Started);
    btnStop->setEnabled(Started);
    mnuAutoAdvance->setEnabled(!Started);
}

// The started entry is in bold (the mark moves with it when the list is
// reordered) and PAUSE stays down while the track is paused.
void TfrmMain::ShowPlayback() {
    const int started = FCurrentTrack.isEmpty() ? -1 : CurrentTrackIndex();
    QFont bold = lstTracks->font();
    bold.setBold(true);
    for (int i = 0; i < lstTracks->count(); ++i) {
        if (i == started) {
            lstTracks->item(i)->setFont(bold);
        } else {
            lstTracks->item(i)->setData(Qt::FontRole, QVariant());
        }
    }
    btnPause->setChecked(FPaused);
    emit PlaybackChanged();
}

// Said once, in a box that does not hold up the window, and then kept in sight
// in the empty track box: otherwise playing without a sound card would look
// like a silent track.
void TfrmMain::ShowNullDevice() {
    edtTrack->setPlaceholderText(QStringLiteral("No audio device: nothing is heard"));
    ShowNotice(QStringLiteral("msgNoAudioDevice"),
               QStringLiteral("No audio device could be opened: tracks play, but "
                              "nothing is heard. Start the player again once a "
                              "sound card is available."));
}

void TfrmMain::PlaySelected() {
    const int selected = lstTracks->SelectedIndex();
    if (selected < 0 || RefuseUnplayable(selected)) {
        return;
    }
    // From one track to the next without passing through stopped.
    StopTrack();
    FLastTake.reset(); // another take begins
    mnuContinueTake->setEnabled(false);
    SetStarted(true);
    FStartedIndex = selected;
    edtTrack->setText(lstTracks->item(selected)->text());
    FCurrentTrack = FTrackIds[selected];
    FTransport->Start(FCurrentTrack.toStdString(),
                      static_cast<float>(PercentToLevel(trkVolume->value())));
    FTransport->FindEnd(); // the desktop shows how long it plays
    ShowPlayback();
    emit TrackStarted();
}

void TfrmMain::StopTrack() {
    FCurrentTrack.clear();
    FTransport->Stop();
    FPaused = false;
}

void TfrmMain::StopPlaying() {
    StopTrack();
    edtTrack->clear();
    SetStarted(false);
    ShowPlayback();
}

void TfrmMain::SetPaused(bool Paused) {
    if (Paused) {
        FTransport->Pause();
    } else {
        FTransport->Resume();
    }
    FPaused = Paused;
    ShowPlayback();
}

std::uint64_t TfrmMain::PlayedFrames() const {
    return FCurrentTrack.isEmpty() ? 0 : FTransport->Position();
}

void TfrmMain::ApplyVolume() {
    FTransport->SetLevel(static_cast<float>(PercentToLevel(trkVolume->value())));
}

// The first activation loads the soundtrack; the window does not respond until
// it is loaded. An error leaves what was loaded playable.
void TfrmMain::FormActivate() {
    FActivated = true;
    try {
        FPlayer.LoadSoundtrack([this] { TrackEnded(); });
    } catch (const std::exception& error) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(error.what()));
    }
    MarkUnplayableEntries();
    if (FPlayer.PlaysToNullDevice()) {
        ShowNullDevice();
    }
    OfferLastTake();
}

void TfrmMain::TrackEnded() {
    if (!FTransport->TrackEnded()) {
        return; // nothing is started, so nothing has ended
    }
    if (!AutoAdvance) {
        StopPlaying();
        return;
    }
    // Looked up anew: the track may have been dragged elsewhere while it played.
    int next = CurrentTrackIndex() + 1;
    while (next < lstTracks->count() && !EntryPlayable(next)) {
        ++next; // what the archive lacks is passed over
    }
    if (next < lstTracks->count()) {
        lstTracks->Select(next);
        PlaySelected();
    } else {
        StopPlaying(); // the list does not wrap around
    }
}

void TfrmMain::btnPlayClick() {
    if (FPaused) {
        SetPaused(false);
    } else {
        PlaySelected();
    }
}

void TfrmMain::btnPauseClick() {
    SetPaused(!FPaused);
}

void TfrmMain::btnStopClick() {
    StopPlaying();
}

void TfrmMain::lstTracksDblClick() {
    StopPlaying();
    const int selected = lstTracks->SelectedIndex();
    if (selected >= 0) {
        edtTrack->setText(lstTracks->item(selected)->text());
        PlaySelected();
    }
}

void TfrmMain::trkVolumeChange() {
    ApplyVolume();
    emit PlaybackChanged();
}

void TfrmMain::mnuAutoAdvanceClick(bool Checked) {
    AutoAdvance = Checked;
}

// Keys reach the window only when the list or the window itself has the focus.
void TfrmMain::keyPressEvent(QKeyEvent* Event) {
    const QWidget* focus = QApplication::focusWidget();
    if ((focus == nullptr || focus == this || focus == centralWidget()) && FormKeyDown(*Event)) {
        return;
    }
    QMainWindow::keyPressEvent(Event);
}

// Returns whether the key was consumed, so that the list does not handle it too.
bool TfrmMain::FormKeyDown(const QKeyEvent& Event) {
    constexpr Qt::KeyboardModifiers held =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((Event.modifiers() & held) != Qt::NoModifier ||
        QApplication::mouseButtons() != Qt::NoButton) {
        return false;
    }
    const int selected = lstTracks->SelectedIndex();
    const int count = lstTracks->count();
    const int key = Event.key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected == FStartedIndex && btnPause->isEnabled()) {
            btnPauseClick();
        } else {
            btnPlayClick();
        }
        return false;
    case Qt::Key_Space:
        if (btnPause->isEnabled()) {
            btnPauseClick();
        } else {
            if (selected < 0) {
                lstTracks->Select(0);
            }
            btnPlayClick();
        }
        return true;
    case Qt::Key_Left:
        if (FStartedIndex > 0) {
            lstTracks->Select(FStartedIndex - 1);
            btnPlayClick();
        }
        return true;
    case Qt::Key_Right:
        if (btnPause->isEnabled() && FStartedIndex < count - 1) {
            lstTracks->Select(FStartedIndex + 1);
            btnPlayClick();
        }
        return true;
    case Qt::Key_Up:
        if (selected > 0) {
            lstTracks->Select(selected - 1);
        }
        return true;
    case Qt::Key_Down:
        if (selected < count - 1) {
            lstTracks->Select(selected + 1);
        }
        return true;
    default:
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            SelectByLetter(static_cast<char16_t>(u'A' + (key - Qt::Key_A)));
            return true;
        }
        return false;
    }
}

// Steps through the entries whose names begin with the letter, from the one
// after the selection, wrapping around; the selected entry itself is skipped.
void TfrmMain::SelectByLetter(char16_t Letter) {
    const int selected = lstTracks->SelectedIndex();
    const int count = lstTracks->count();
    for (int step = 1; step < count + (selected < 0 ? 1 : 0); ++step) {
        const int index = (selected + step) % count;
        const QString name = lstTracks->item(index)->text();
        if (name.isEmpty()) {
            continue;
        }
        char16_t first = name[0].unicode();
        if (first >= u'a' && first <= u'z') {
            first = static_cast<char16_t>(first - u'a' + u'A'); // ASCII letters only
        }
        if (first == Letter) {
            lstTracks->Select(index);
            return;
        }
    }
}

} // namespace vorlane

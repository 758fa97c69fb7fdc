/*
 * Lets outside callers read and steer playback through the same button handlers, list selection
 * and volume slider that the user works with. FCurrentTrack decides everything here: while it is
 * empty nothing is started, and the entry in question is the selected one. Stepping goes through
 * StartEntry, which moves the selection first because PlaySelected starts whatever is selected.
 */
#include "app/MainWindow.h"

#include "app/TrackListBox.h"

#include <QSlider>
#include <QToolButton>

#include <algorithm>

namespace vorlane {

TfrmMain::Playback TfrmMain::State() const {
    if (FCurrentTrack.isEmpty()) {
        return Playback::Stopped;
    }
    return FPaused ? Playback::Paused : Playback::Playing;
}

int TfrmMain::CurrentEntry() const {
    return FCurrentTrack.isEmpty() ? lstTracks->SelectedIndex() : CurrentTrackIndex();
}

QString TfrmMain::CurrentEntryId() const {
    const int entry = CurrentEntry();
    return entry < 0 ? QString() : FTrackIds[entry];
}

QString TfrmMain::CurrentEntryName() const {
    const int entry = CurrentEntry();
    return entry < 0 ? QString() : lstTracks->item(entry)->text();
}

// Stopped without a selection, Next goes to the first entry.
bool TfrmMain::CanGoNext() const {
    // With five entries, no selection gives -1 + 1 = 0 < 5, so Next is possible; on the last entry
    // 4 + 1 = 5 is not.
    return CurrentEntry() + 1 < lstTracks->count();
}

bool TfrmMain::CanGoPrevious() const {
    return CurrentEntry() > 0;
}

int TfrmMain::VolumePercent() const {
    return trkVolume->value();
}

void TfrmMain::SetVolumePercent(int Percent) {
    trkVolume->setValue(std::clamp(Percent, trkVolume->minimum(), trkVolume->maximum()));
}

// Like Space: resumes, or starts the selection (the first entry when none).
void TfrmMain::Play() {
    if (State() == Playback::Playing) {
        return;
    }
    // While paused the selection is left alone, because btnPlayClick then resumes the track and
    // does not look at it.
    if (!FPaused && lstTracks->SelectedIndex() < 0) {
        lstTracks->Select(0);
    }
    btnPlayClick();
}

void TfrmMain::Pause() {
    if (State() == Playback::Playing) {
        btnPauseClick();
    }
}

void TfrmMain::PlayPause() {
    if (State() == Playback::Stopped) {
        Play();
    } else {
        btnPauseClick();
    }
}

void TfrmMain::Stop() {
    btnStopClick();
}

void TfrmMain::Next() {
    if (CanGoNext()) {
        StartEntry(CurrentEntry() + 1);
    }
}

void TfrmMain::Previous() {
    if (CanGoPrevious()) {
        StartEntry(CurrentEntry() - 1);
    }
}

// Stopped, only the selection moves.
void TfrmMain::StartEntry(int Index) {
    lstTracks->Select(Index);
    if (!FCurrentTrack.isEmpty()) {
        // PlaySelected stops the old track and clears the pause, so stepping from a paused track
        // starts the new one playing.
        PlaySelected();
    }
}

void TfrmMain::Raise() {
    // Raising and activating do not restore a minimized window, so it is shown first.
    showNormal();
    raise();
    activateWindow();
}

} // namespace vorlane

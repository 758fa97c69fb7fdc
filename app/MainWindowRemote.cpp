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

QString TfrmMain::StartedTrackId() const {
    const int started = FCurrentTrack.isEmpty() ? -1 : CurrentTrackIndex();
    return started < 0 ? QString() : FTrackIds[started];
}

QString TfrmMain::StartedTrackName() const {
    const int started = FCurrentTrack.isEmpty() ? -1 : CurrentTrackIndex();
    return started < 0 ? QString() : lstTracks->item(started)->text();
}

bool TfrmMain::CanGoNext() const {
    return !FCurrentTrack.isEmpty() && CurrentTrackIndex() + 1 < lstTracks->count();
}

bool TfrmMain::CanGoPrevious() const {
    return !FCurrentTrack.isEmpty() && CurrentTrackIndex() > 0;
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
        StartEntry(CurrentTrackIndex() + 1);
    }
}

void TfrmMain::Previous() {
    if (CanGoPrevious()) {
        StartEntry(CurrentTrackIndex() - 1);
    }
}

void TfrmMain::StartEntry(int Index) {
    lstTracks->Select(Index);
    PlaySelected();
}

} // namespace vorlane

#include "app/MainWindow.h"

#include "app/PlayerSettings.h"
#include "app/TrackListBox.h"
#include "archive/ArchiveLocation.h"

#include <QFile>
#include <QSignalBlocker>
#include <QSlider>

namespace vorlane {
namespace {

const QString VolumeKey = QStringLiteral("Window/Volume");
const QString TrackKey = QStringLiteral("Window/Track");

} // namespace

// The volume and the selected track from the last run, when they are still
// valid; anything else in the file is ignored. The level reaches the player
// with the next start, as it does at every start.
void TfrmMain::RestoreChoices() {
    const auto settings = OpenPlayerSettings();
    bool isNumber = false;
    const int volume = settings->value(VolumeKey).toInt(&isNumber);
    if (isNumber && volume >= trkVolume->minimum() && volume <= trkVolume->maximum()) {
        const QSignalBlocker quiet(trkVolume);
        trkVolume->setValue(volume);
    }
    const auto entry = static_cast<int>(FTrackIds.indexOf(settings->value(TrackKey).toString()));
    if (entry >= 0) {
        lstTracks->Select(entry);
        lstTracks->scrollToItem(lstTracks->item(entry));
    }
}

void TfrmMain::SaveChoices() {
    const auto settings = OpenPlayerSettings();
    settings->setValue(VolumeKey, trkVolume->value());
    const int selected = lstTracks->SelectedIndex();
    if (selected >= 0) {
        settings->setValue(TrackKey, FTrackIds[selected]);
    } else {
        settings->remove(TrackKey);
    }
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        const std::string name = QFile::encodeName(PlayerSettingsFileName()).toStdString();
        WarnSettingsNotSaved(name, "The volume and the selected track could not be saved in " +
                                       name + ".");
    }
}

} // namespace vorlane

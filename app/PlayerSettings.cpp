#include "app/PlayerSettings.h"

#include "archive/ArchiveLocation.h"

#include <QDir>
#include <QFileInfo>

namespace vorlane {

QString PlayerSettingsFileName() {
    const QFileInfo trackList(QString::fromStdString(TrackSettingsFile));
    return trackList.absoluteDir().filePath(QStringLiteral("player.ini"));
}

std::unique_ptr<QSettings> OpenPlayerSettings() {
    CreateFolderOf(PlayerSettingsFileName().toStdString());
    return std::make_unique<QSettings>(PlayerSettingsFileName(), QSettings::IniFormat);
}

} // namespace vorlane

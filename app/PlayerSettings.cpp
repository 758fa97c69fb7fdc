#include "app/PlayerSettings.h"

#include "archive/ArchiveLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iostream>

namespace vorlane {
namespace {

// Far more than the player ever writes: a larger file is not read, as reading
// it would hold up the start.
constexpr qint64 kMaxSettingsBytes = qint64{1} << 20;

} // namespace

QString PlayerSettingsFileName() {
    const QFileInfo trackList(QFile::decodeName(QByteArray::fromStdString(TrackSettingsFile)));
    return trackList.absoluteDir().filePath(QStringLiteral("player.ini"));
}

// A folder, a device, a pipe or a huge file of that name is left as it is: the
// settings are then kept in memory only, and saving them reports the failure.
std::unique_ptr<QSettings> OpenPlayerSettings() {
    const QString name = PlayerSettingsFileName();
    const QFileInfo file(name);
    if (file.exists() && (!file.isFile() || file.size() > kMaxSettingsBytes)) {
        std::cerr << "vorlane-player: " << QFile::encodeName(name).toStdString()
                  << ": not read: not a settings file or too large\n";
        return std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    }
    CreateFolderOf(QFile::encodeName(name).toStdString());
    return std::make_unique<QSettings>(name, QSettings::IniFormat);
}

} // namespace vorlane

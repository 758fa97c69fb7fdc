#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace vorlane {

// The player's own remembered choices (volume, last track, output device, the
// last take), kept apart from the track list's and archive folder's settings
// files, whose layout stays as it is: "player.ini" in the folder of
// TrackSettingsFile. Groups: "Window" (the window's controls), "Output" (the
// device), "Take" (what played last). QSettings writes it atomically.
QString PlayerSettingsFileName();
// Opens it on the main thread; a damaged or unreadable file reads as empty and
// status() says so; nothing in it can stop the player from starting.
std::unique_ptr<QSettings> OpenPlayerSettings();

} // namespace vorlane

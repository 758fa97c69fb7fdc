#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

// Set by LocateSoundArchive. Folders are absolute and end with "/", except
// SoundFolder, which is empty when the archive was found in the working
// directory (or not at all).
//
// Run from its own folder (portable, or the build tree), the program keeps the
// remembered folder in AppFolder's config.ini and the track list in the working
// directory's. Installed (its executable in PREFIX/bin beside PREFIX/share/vorlane/)
// both go to the user's $XDG_CONFIG_HOME/vorlane/config.ini, resources come from
// PREFIX/share/vorlane/, and $XDG_DATA_HOME/vorlane/ is searched for the archive.
extern std::string AppFolder;      // two levels above the executable's folder; installed: PREFIX/
extern std::string ResourceFolder; // AppFolder + "Contents/Resources/"; installed: share/vorlane/
extern std::string SourceSettingsFile; // where "source" is kept
extern std::string TrackSettingsFile;  // where the list's names and order are kept
extern std::string UserDataFolder;     // installed only: searched after the remembered folder
extern std::string SoundFolder;
extern std::string SoundFileName; // SoundFolder + "sound.vlb"; empty until accepted
extern bool StartupOk;            // an archive was accepted

inline constexpr std::string_view kArchiveRequiredMessage =
    "The sound.vlb file from Vorlane is required to use this application";
inline constexpr std::string_view kLocateArchiveTitle =
    "Please locate the non-localized sound.vlb file";
inline constexpr std::string_view kLocateArchiveFilter = "sound.vlb";

// The open-file dialog of start-up, implemented by the window (tests use fakes).
// It has no owner; the user must pick an existing file in an existing folder;
// resizable, detail view, not added to the recent files; the filter is the
// single pattern given.
class ArchiveFileDialog {
public:
    virtual ~ArchiveFileDialog() = default;
    // Shows the dialog modally: the chosen file's full path, or nothing when cancelled.
    virtual std::optional<std::string> Execute(std::string_view Title, std::string_view Filter) = 0;
};

// The running program's path (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();
// The absolute, normalised folder two levels above the executable's folder.
std::string AppFolderOf(std::string_view ExecutablePath);

// Where a program at ExecutablePath keeps its settings and finds its resources
// (see above); the user's folders follow XDG_CONFIG_HOME, XDG_DATA_HOME and HOME.
struct ProgramFolders {
    bool Installed = false;
    std::string AppFolder;
    std::string ResourceFolder;
    std::string SourceSettingsFile;
    std::string TrackSettingsFile;
    std::string UserDataFolder;
};
ProgramFolders ProgramFoldersOf(std::string_view ExecutablePath);

// Creates the folder of a settings file if it is missing (the user's own
// folder, readable by the user only); a failure shows when the file is written.
void CreateFolderOf(const std::string& FileName);
// Shows that a settings file could not be written: once per file, however many
// parts of it failed.
void WarnSettingsNotSaved(const std::string& FileName, std::string_view Text);

// "source" in section "config" of SourceSettingsFile; empty when missing or
// when no sound.vlb exists in that folder.
std::string ReadSourceSetting();
// Writes it, keeping the rest of the file. Throws std::system_error.
void WriteSourceSetting(const std::string& Folder);

// Asks until the user picks a file whose folder holds an acceptable sound.vlb
// (whatever file was picked) or cancels; prints each chosen path on stdout.
std::optional<std::string> AskForSoundArchive(ArchiveFileDialog& Dialog);

// Start-up's search, in this order: the application folder (not when
// installed), the remembered folder, UserDataFolder (installed only), the
// working directory, RootFolder, then the user. Sets the variables
// above; without an archive it shows kArchiveRequiredMessage and clears StartupOk.
void LocateSoundArchive(ArchiveFileDialog& Dialog, std::string_view ExecutablePath,
                        std::string_view RootFolder = "/");
void LocateSoundArchive(ArchiveFileDialog& Dialog);
// Start-up with an archive named by the user (any file name): sets the folders
// as LocateSoundArchive does and takes FileName when it passes the check,
// without searching and without remembering it (SoundFolder stays empty).
// Otherwise it says why and clears StartupOk.
void OpenGivenArchive(const std::string& FileName, std::string_view ExecutablePath);

// Program end: remembers SoundFolder when it is not empty. A failure to write
// is shown in a message box, never thrown.
void RememberSoundFolder();

} // namespace vorlane

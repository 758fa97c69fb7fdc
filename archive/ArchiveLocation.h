#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

// Set by LocateSoundArchive. Folders are absolute and end with "/", except
// SoundFolder, which is empty when the archive was found in the working
// directory (or not at all).
extern std::string AppFolder;      // two levels above the executable's folder
extern std::string ResourceFolder; // AppFolder + "Contents/Resources/"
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

// "source" in section "config" of AppFolder + "config.ini"; empty when missing or
// when no sound.vlb exists in that folder.
std::string ReadSourceSetting();
// Writes it, keeping the rest of the file. Throws std::system_error.
void WriteSourceSetting(const std::string& Folder);

// Asks until the user picks a file whose folder holds an acceptable sound.vlb
// (whatever file was picked) or cancels; prints each chosen path on stdout.
std::optional<std::string> AskForSoundArchive(ArchiveFileDialog& Dialog);

// Start-up's search, in this order: the application folder, the remembered
// folder, the working directory, RootFolder, then the user. Sets the variables
// above; without an archive it shows kArchiveRequiredMessage and clears StartupOk.
void LocateSoundArchive(ArchiveFileDialog& Dialog, std::string_view ExecutablePath,
                        std::string_view RootFolder = "/");
void LocateSoundArchive(ArchiveFileDialog& Dialog);

// Program end: remembers SoundFolder when it is not empty. A failure to write
// is shown in a message box, never thrown.
void RememberSoundFolder();

} // namespace vorlane

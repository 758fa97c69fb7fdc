/*
 * Finds the sound archive at start-up and keeps the folders and settings paths as globals.
 * LocateSoundArchive searches a fixed series of folders and asks the user last; OpenGivenArchive
 * takes one named file instead. Both first call SetProgramFolders, which derives the paths from
 * the executable's place and resets the earlier result, and both report failure through StartupOk.
 * RememberSoundFolder, run at the end, stores the folder that the search found so that the next
 * search can try it.
 */
#include "archive/ArchiveLocation.h"

#include "archive/ArchiveCheck.h"
#include "archive/IniFile.h"
#include "archive/MessageBoxes.h"
#include "archive/PathHelpers.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <pwd.h>
#include <set>
#include <unistd.h>

namespace vorlane {

std::string AppFolder;
std::string ResourceFolder;
std::string SourceSettingsFile;
// This value holds until SetProgramFolders runs; a program that never calls it keeps its track
// settings in the working directory.
std::string TrackSettingsFile = "./config.ini";
std::string UserDataFolder;
// Empty after a failed search, for an archive in the working directory and for a file given by
// name; RememberSoundFolder writes nothing in these cases.
std::string SoundFolder;
std::string SoundFileName;
bool StartupOk = false;

namespace {

constexpr std::string_view kArchiveName = "sound.vlb";
constexpr std::string_view kStartupCaption = "vorlane-player";

constexpr std::string_view kSettingsName = "config.ini";
constexpr std::string_view kProgramFolderName = "vorlane/";

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
std::string UserFolder(const char* Variable, std::string_view Default) {
    const char* value = std::getenv(Variable);
    std::string folder;
    // A relative value is ignored. With the variable unset, HOME=/home/u and the default .config,
    // the result is /home/u/.config/. The password database is asked only when HOME is unset.
    if (value != nullptr && value[0] == '/') {
        folder = value;
    } else {
        const char* home = std::getenv("HOME");
        const passwd* user = home == nullptr ? ::getpwuid(::getuid()) : nullptr;
        folder = home != nullptr ? home : user != nullptr ? user->pw_dir : "";
        folder += "/" + std::string(Default);
    }
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    return folder;
}

// Absolute, normalised, ending with "/".
std::string NormalFolder(const std::string& Path) {
    // The ".." parts are resolved in the text alone, without following symbolic links:
    // /opt/v/a/b/../../ becomes /opt/v/.
    std::error_code ignored; // without a working directory the path stays relative
    auto folder = std::filesystem::absolute(Path, ignored).lexically_normal().string();
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    return folder;
}

bool IsFolder(const std::string& Path) {
    std::error_code error;
    return std::filesystem::is_directory(Path, error);
}

// Folder must be empty or end with "/", as the archive's name is appended directly; empty means
// the working directory.
bool Acceptable(const std::string& Folder) {
    return CheckSoundArchive(Folder + std::string(kArchiveName)) == kArchiveAccepted;
}

} // namespace

// Reads the link that Linux keeps to the running program; the result is empty if that fails.
std::string ExecutablePath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string AppFolderOf(std::string_view ExecutablePath) {
    return NormalFolder(FolderOf(ExecutablePath) + "../../");
}

// For /usr/bin/vorlane-player the prefix is /usr/, and the program counts as installed only if
// /usr/share/vorlane/ is a folder too. Settings then go below the user's own folders, not beside
// the program.
ProgramFolders ProgramFoldersOf(std::string_view ExecutablePath) {
    ProgramFolders folders;
    const auto exeFolder = FolderOf(ExecutablePath);
    const auto prefix = NormalFolder(exeFolder + "../");
    const auto shared = prefix + "share/" + std::string(kProgramFolderName);
    // Decided by the layout alone: root can write anywhere.
    folders.Installed = exeFolder.ends_with("/bin/") && IsFolder(shared);
    if (folders.Installed) {
        const auto config =
            UserFolder("XDG_CONFIG_HOME", ".config") + std::string(kProgramFolderName);
        folders.AppFolder = prefix;
        folders.ResourceFolder = shared;
        folders.SourceSettingsFile = config + std::string(kSettingsName);
        folders.TrackSettingsFile = folders.SourceSettingsFile;
        folders.UserDataFolder =
            UserFolder("XDG_DATA_HOME", ".local/share") + std::string(kProgramFolderName);
    } else {
        // UserDataFolder is not set in this branch; LocateSoundArchive passes over it when it is
        // empty.
        folders.AppFolder = AppFolderOf(ExecutablePath);
        folders.ResourceFolder = folders.AppFolder + "Contents/Resources/";
        folders.SourceSettingsFile = folders.AppFolder + std::string(kSettingsName);
        folders.TrackSettingsFile = "./" + std::string(kSettingsName);
    }
    return folders;
}

void CreateFolderOf(const std::string& FileName) {
    const auto folder = FolderOf(FileName);
    std::error_code error;
    // create_directories returns true only if it made a folder, so one that already exists keeps
    // its permissions; a new one is opened to its owner alone. Errors are not reported here.
    if (!folder.empty() && std::filesystem::create_directories(folder, error)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
}

void WarnSettingsNotSaved(const std::string& FileName, std::string_view Text) {
    static std::set<std::string> warned;
    // insert succeeds only for a name not seen before, so repeated failures on one file show a
    // single message per run.
    if (warned.insert(FileName).second) {
        ShowMessage("Error saving file", Text, MessageIcon::Warning);
    }
}

std::string ReadSourceSetting() {
    auto folder = IniFile(SourceSettingsFile).ReadString("config", "source");
    // A remembered folder whose archive has gone counts as no setting, so the search moves on
    // without an error.
    return FileExists(folder + std::string(kArchiveName)) ? folder : std::string();
}

void WriteSourceSetting(const std::string& Folder) {
    CreateFolderOf(SourceSettingsFile);
    IniFile settings(SourceSettingsFile);
    settings.WriteString("config", "source", Folder);
    settings.UpdateFile();
}

std::optional<std::string> AskForSoundArchive(ArchiveFileDialog& Dialog) {
    // Repeats until a choice passes or the dialog returns nothing. The check is on sound.vlb in
    // the chosen file's folder, whatever the chosen file itself is called.
    while (const auto chosen = Dialog.Execute(kLocateArchiveTitle, kLocateArchiveFilter)) {
        std::cout << *chosen << std::endl;
        auto folder = FolderOf(*chosen);
        if (Acceptable(folder)) {
            return folder;
        }
    }
    return std::nullopt;
}

namespace {

ProgramFolders SetProgramFolders(std::string_view ExecutablePath) {
    auto folders = ProgramFoldersOf(ExecutablePath);
    AppFolder = folders.AppFolder;
    ResourceFolder = folders.ResourceFolder;
    SourceSettingsFile = folders.SourceSettingsFile;
    TrackSettingsFile = folders.TrackSettingsFile;
    UserDataFolder = folders.UserDataFolder;
    SoundFolder.clear();
    SoundFileName.clear();
    // Success is assumed here; the callers clear the flag when no archive can be used.
    StartupOk = true;
    return folders;
}

} // namespace

void LocateSoundArchive(ArchiveFileDialog& Dialog, std::string_view ExecutablePath,
                        std::string_view RootFolder) {
    const auto folders = SetProgramFolders(ExecutablePath);

    // An optional, because an empty string is a valid find: it stands for the working directory.
    std::optional<std::string> accepted;
    const auto inApp =
        !folders.Installed && FileExists(AppFolder + std::string(kArchiveName)) ? AppFolder : "";
    if (!inApp.empty() && Acceptable(inApp)) {
        accepted = inApp;
    }
    if (!accepted) {
        // The application folder is not examined a second time.
        const auto remembered = ReadSourceSetting();
        // Without an archive in the application folder inApp is empty, so an empty setting is
        // skipped here as well and the working directory waits for its own turn below.
        if (remembered != inApp && Acceptable(remembered)) {
            accepted = remembered;
        }
    }
    if (!accepted && !UserDataFolder.empty() && Acceptable(UserDataFolder)) {
        accepted = UserDataFolder;
    }
    if (!accepted && Acceptable("")) {
        accepted = ""; // the working directory
    }
    if (!accepted && Acceptable(std::string(RootFolder))) {
        accepted = RootFolder;
    }
    if (!accepted) {
        accepted = AskForSoundArchive(Dialog);
    }

    if (accepted) {
        SoundFolder = *accepted;
        SoundFileName = SoundFolder + std::string(kArchiveName);
    } else {
        ShowMessage(kStartupCaption, kArchiveRequiredMessage);
        StartupOk = false;
    }
}

void LocateSoundArchive(ArchiveFileDialog& Dialog) {
    LocateSoundArchive(Dialog, ExecutablePath());
}

void OpenGivenArchive(const std::string& FileName, std::string_view ExecutablePath) {
    SetProgramFolders(ExecutablePath);
    const std::string reason = ArchiveRefusal(FileName);
    if (reason.empty()) {
        std::error_code ignored; // without a working directory the name stays relative
        // SoundFolder stays empty on this path, so a file opened by name does not replace the
        // remembered folder. The file may have any name, unlike in the search.
        SoundFileName = std::filesystem::absolute(FileName, ignored).lexically_normal().string();
        return;
    }
    ShowMessage(kStartupCaption, FileName + ": " + reason);
    StartupOk = false;
}

void RememberSoundFolder() {
    if (SoundFolder.empty()) {
        return;
    }
    // A failed write must not disturb the program's end, so an exception becomes a warning.
    try {
        WriteSourceSetting(SoundFolder);
    } catch (const std::exception& error) {
        WarnSettingsNotSaved(SourceSettingsFile, error.what());
    }
}

} // namespace vorlane

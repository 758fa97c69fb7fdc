#include "archive/ArchiveLocation.h"

#include "archive/ArchiveCheck.h"
#include "archive/IniFile.h"
#include "archive/MessageBoxes.h"
#include "archive/PathHelpers.h"

#include <filesystem>
#include <iostream>

namespace vorlane {

std::string AppFolder;
std::string ResourceFolder;
std::string SoundFolder;
std::string SoundFileName;
bool StartupOk = false;

namespace {

constexpr std::string_view kArchiveName = "sound.vlb";
constexpr std::string_view kStartupCaption = "vorlane-player";

std::string SettingsFileName() {
    return AppFolder + "config.ini";
}

bool Acceptable(const std::string& Folder) {
    return CheckSoundArchive(Folder + std::string(kArchiveName)) == kArchiveAccepted;
}

} // namespace

std::string ExecutablePath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string AppFolderOf(std::string_view ExecutablePath) {
    const auto up = FolderOf(ExecutablePath) + "../../";
    std::error_code ignored; // without a working directory the path stays relative
    auto folder = std::filesystem::absolute(up, ignored).lexically_normal().string();
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    return folder;
}

std::string ReadSourceSetting() {
    auto folder = IniFile(SettingsFileName()).ReadString("config", "source");
    return FileExists(folder + std::string(kArchiveName)) ? folder : std::string();
}

void WriteSourceSetting(const std::string& Folder) {
    IniFile settings(SettingsFileName());
    settings.WriteString("config", "source", Folder);
    settings.UpdateFile();
}

std::optional<std::string> AskForSoundArchive(ArchiveFileDialog& Dialog) {
    while (const auto chosen = Dialog.Execute(kLocateArchiveTitle, kLocateArchiveFilter)) {
        std::cout << *chosen << std::endl;
        auto folder = FolderOf(*chosen);
        if (Acceptable(folder)) {
            return folder;
        }
    }
    return std::nullopt;
}

void LocateSoundArchive(ArchiveFileDialog& Dialog, std::string_view ExecutablePath,
                        std::string_view RootFolder) {
    AppFolder = AppFolderOf(ExecutablePath);
    ResourceFolder = AppFolder + "Contents/Resources/";
    SoundFolder.clear();
    SoundFileName.clear();
    StartupOk = true;

    std::optional<std::string> accepted;
    const auto inApp = FileExists(AppFolder + std::string(kArchiveName)) ? AppFolder : "";
    if (!inApp.empty() && Acceptable(inApp)) {
        accepted = inApp;
    }
    if (!accepted) {
        // The application folder is not examined a second time.
        const auto remembered = ReadSourceSetting();
        if (remembered != inApp && Acceptable(remembered)) {
            accepted = remembered;
        }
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

void RememberSoundFolder() {
    if (SoundFolder.empty()) {
        return;
    }
    try {
        WriteSourceSetting(SoundFolder);
    } catch (const std::exception& error) {
        ShowMessage("Error saving file", error.what(), MessageIcon::Warning);
    }
}

} // namespace vorlane

// Settings files: read the track list's sections and the source folder, change
// them as closing the window does, and save.
#include "archive/IniFile.h"
#include "fuzz/FuzzSupport.h"

#include <stdexcept>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path =
        vorlane::fuzz::Scratch().Write("config.ini", vorlane::fuzz::Bytes(data, size));
    vorlane::IniFile settings(path);
    settings.ReadString("config", "source");
    const auto names = settings.ReadSection("Tracks");
    const auto order = settings.ReadSection("ItemIndex");
    try {
        for (const auto& [key, value] : names) {
            settings.WriteString("Tracks", key, value + "!");
        }
        for (const auto& [key, value] : order) {
            settings.DeleteKey("ItemIndex", key);
        }
        settings.EraseSection("config");
        settings.WriteString("ItemIndex", "0", "1");
    } catch (const std::invalid_argument&) {
        // a key read from the file that could not be written back as it stands
    }
    try {
        settings.UpdateFile();
    } catch (const std::system_error&) {
    }
    vorlane::IniFile(path).ReadSection("Tracks");
    return 0;
}

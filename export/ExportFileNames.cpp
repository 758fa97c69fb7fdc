#include "export/ExportFileNames.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vorlane {
namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The hidden names this exporter writes under: ".trackN.pcm.part",
// ".NN - Name.EXT.part" for any of the formats, ".cover.png.part" and
// ".ALBUM.m3u8.part".
bool IsExportTemporary(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(".part")) {
        return false;
    }
    name = name.substr(1, name.size() - 6);
    if (name.starts_with("track") && name.ends_with(".pcm")) {
        return AllDigits(name.substr(5, name.size() - 9));
    }
    if (name == kCoverFileName || name.ends_with(".m3u8")) {
        return true;
    }
    const auto dash = name.find(" - ");
    const auto dot = name.rfind('.');
    if (dash == std::string_view::npos || dot == std::string_view::npos || dot < dash ||
        !AllDigits(name.substr(0, dash))) {
        return false;
    }
    return std::ranges::any_of(
        std::array{AudioFormat::Flac, AudioFormat::Opus, AudioFormat::Ogg, AudioFormat::Wav},
        [extension = name.substr(dot + 1)](AudioFormat format) {
            return ExtensionOf(format) == extension;
        });
}

} // namespace

AtomicFile ExportingFile(std::filesystem::path Final) {
    return {std::move(Final), ".part"};
}

// What a killed export left in the folder: nothing would remove it otherwise.
void RemoveStaleTemporaries(const std::filesystem::path& folder) {
    vorlane::RemoveStaleTemporaries(folder, IsExportTemporary);
}

std::string ExportFileName(std::size_t number, std::size_t total, std::string_view name,
                           AudioFormat format) {
    std::string digits = std::to_string(number);
    const auto width = std::max<std::size_t>(2, std::to_string(total).size());
    digits.insert(0, width - std::min(width, digits.size()), '0');
    return digits + " - " + SafeFileName(name) + "." + std::string(ExtensionOf(format));
}

std::string SafeFileName(std::string_view name) {
    std::string safe(name);
    // What Linux, Windows, macOS and the FAT cards of phones and cars all accept.
    std::ranges::replace_if(
        safe,
        [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F ||
                   std::string_view(R"(/\:*?"<>|)").find(c) != std::string_view::npos;
        },
        '_');
    while (!safe.empty() && (safe.back() == ' ' || safe.back() == '.')) {
        safe.pop_back(); // Windows drops them, and the name would change
    }
    safe.erase(0, safe.find_first_not_of(' '));
    if (safe.empty()) {
        safe = "_";
    }
    return safe;
}

} // namespace vorlane

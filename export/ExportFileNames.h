#pragma once

#include "archive/AtomicFile.h"
#include "export/AudioFileWriter.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorlane {

// The front cover beside an album's files.
inline constexpr std::string_view kCoverFileName = "cover.png";

// "NN - Name.EXT" for the track number (two digits at least) and its name,
// with the characters file systems refuse replaced.
std::string ExportFileName(std::size_t number, std::size_t total, std::string_view name,
                           AudioFormat format);
// A name as one file name that Linux, Windows, macOS and FAT all accept.
std::string SafeFileName(std::string_view name);
// A file exported to Final: written as ".NAME.part" beside it until Commit.
AtomicFile ExportingFile(std::filesystem::path Final);
// Removes from the folder the hidden temporaries a killed export left there.
void RemoveStaleTemporaries(const std::filesystem::path& folder);

} // namespace vorlane

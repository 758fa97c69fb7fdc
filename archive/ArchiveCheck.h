#pragma once

#include <string>

namespace vorlane {

// Codes of CheckSoundArchive; only kArchiveAccepted makes a candidate usable.
inline constexpr int kArchiveAccepted = 0;
inline constexpr int kArchiveMissing = -1;
inline constexpr int kArchiveBadSignature = -2; // also a file too short to hold it
inline constexpr int kArchiveBadFormat = -3;    // also a file too short to hold the word
inline constexpr int kArchiveTrailerZero = -4;
inline constexpr int kArchiveUnreadable = -5; // exists but cannot be opened or read
inline constexpr int kArchiveTrailerFlagClear = 2;

// Checks a candidate sound.vlb by its header (and, in the trailer form, its last
// five bytes). Never throws; the file is closed before it returns.
int CheckSoundArchive(const std::string& FileName);

// Why a file named by the user cannot be opened as the archive ("the file does
// not exist", "it is a folder", ...), or empty when it passes the check.
std::string ArchiveRefusal(const std::string& FileName);

} // namespace vorlane

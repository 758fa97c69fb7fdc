/*
 * Decides whether a file can serve as the sound archive by reading its header and, in one form,
 * its end. CheckSoundArchive gives a code; ArchiveRefusal first rules out paths that are not
 * regular files, then turns the code into words for the user. An empty text means the file is
 * accepted.
 */
#include "archive/ArchiveCheck.h"

#include "archive/ArchiveHeader.h"
#include "archive/FileStreamEx.h"
#include "archive/FormatError.h"
#include "archive/PathHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vorlane {

int CheckSoundArchive(const std::string& FileName) {
    if (!FileExists(FileName)) {
        return kArchiveMissing;
    }
    try {
        TFileStreamEx file(FileName);
        if (!ReadSignature(file)) {
            return kArchiveBadSignature;
        }
        std::array<std::byte, 4> word{};
        if (file.Read(word) != word.size()) {
            return kArchiveBadFormat;
        }
        if (word == kPlainFormWord) {
            return kArchiveAccepted;
        }
        if (word != kTrailerFormWord) {
            return kArchiveBadFormat;
        }
        // At least 19 bytes have been read by now, so neither seek can land before the start. A
        // last word of 1 is accepted and 0 refused; for a larger one, say 6, bit 0 of the byte
        // before it decides.
        file.Seek(file.Size() - 4);
        const auto trailer = ReadU32(file);
        if (trailer <= 1) {
            return trailer == 1 ? kArchiveAccepted : kArchiveTrailerZero;
        }
        file.Seek(file.Size() - 5);
        return (ReadU8(file) & 1U) != 0 ? kArchiveAccepted : kArchiveTrailerFlagClear;
    } catch (const FormatError&) {
        return kArchiveUnreadable;
    }
}

std::string ArchiveRefusal(const std::string& FileName) {
    struct stat info {};
    if (::stat(FileName.c_str(), &info) != 0) {
        return errno == ENAMETOOLONG ? "the file name is too long" : "the file does not exist";
    }
    if (S_ISDIR(info.st_mode)) {
        return "it is a folder";
    }
    // Tested before anything opens the file, as opening a named pipe can block until a writer
    // appears.
    if (!S_ISREG(info.st_mode)) {
        return "it is not a regular file";
    }
    switch (CheckSoundArchive(FileName)) {
    case kArchiveAccepted:
        return {};
    case kArchiveMissing:
        return "the file does not exist";
    case kArchiveUnreadable:
        return "the file cannot be read";
    default:
        return "it is not a sound archive of Vorlane";
    }
}

} // namespace vorlane

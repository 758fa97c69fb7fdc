/*
 * Classifies a candidate archive from as few bytes as possible: the signature, then the format
 * word, and the end of the file only when that word is the trailer form's.
 */
#include "archive/ArchiveCheck.h"

#include "archive/ArchiveHeader.h"
#include "archive/FileStreamEx.h"
#include "archive/FormatError.h"
#include "archive/PathHelpers.h"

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
        file.Seek(file.Size() - 4);
        const auto trailer = ReadU32(file);
        // Here 0 is refused and 1 accepted outright. From 2 up, bit 0 of the byte just before the
        // trailer decides: trailer 7 after byte 2 gives kArchiveTrailerFlagClear.
        if (trailer <= 1) {
            return trailer == 1 ? kArchiveAccepted : kArchiveTrailerZero;
        }
        file.Seek(file.Size() - 5);
        return (ReadU8(file) & 1U) != 0 ? kArchiveAccepted : kArchiveTrailerFlagClear;
    } catch (const FormatError&) {
        return kArchiveUnreadable;
    }
}

} // namespace vorlane

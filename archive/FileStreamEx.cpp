/*
 * Checks the path before the base class opens it, since opening a FIFO for reading waits for a
 * writer.
 */
#include "archive/FileStreamEx.h"

#include "archive/FormatError.h"

#include <sys/stat.h>

namespace vorlane {
namespace {

const std::string& RequireRegularFile(const std::string& Path) {
    struct stat info {};
    // A failed stat passes, leaving the open to report the reason.
    if (::stat(Path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        throw FormatError(Path, 0, "cannot open: not a regular file");
    }
    return Path;
}

} // namespace

TFileStreamEx::TFileStreamEx(const std::string& Path)
    : FileStream(RequireRegularFile(Path)), FName(Path) {}

} // namespace vorlane

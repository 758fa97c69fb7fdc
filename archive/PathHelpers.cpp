/*
 * Answers one path question from the file system and one from the text alone.
 */
#include "archive/PathHelpers.h"

#include <sys/stat.h>

namespace vorlane {

bool FileExists(const std::string& Path) {
    struct stat info {};
    // A failed stat counts as no file, whatever the cause.
    return ::stat(Path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string FolderOf(std::string_view Path) {
    const auto slash = Path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(Path.substr(0, slash + 1));
}

} // namespace vorlane

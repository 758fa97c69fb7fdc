/*
 * Holds a temporary name beside the final one: Commit renames it into place, and otherwise the
 * destructor deletes it.
 */
#include "export/PendingFile.h"

#include <system_error>
#include <utility>

namespace vorlane {

PendingFile::PendingFile(std::filesystem::path final)
    : final_(std::move(final)),
      temporary_(final_.parent_path() / ("." + final_.filename().string() + ".part")) {}

PendingFile::~PendingFile() {
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : final_(std::move(other.final_)), temporary_(std::exchange(other.temporary_, {})) {}

void PendingFile::Commit() {
    std::filesystem::rename(temporary_, final_);
    // Cleared only after the rename succeeds.
    temporary_.clear();
}

} // namespace vorlane

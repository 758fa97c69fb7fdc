#pragma once

#include <filesystem>

namespace vorlane {

// A file written under a hidden temporary name beside its final one and
// renamed into place by Commit, so that a file cut short (an error, a cancel)
// never carries the final name; without Commit the destructor removes it.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path final);
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::filesystem::path& Path() const { return temporary_; } // where to write
    const std::filesystem::path& Final() const { return final_; }
    // Replaces a file of the final name, if any. Throws std::filesystem::filesystem_error.
    void Commit();

private:
    std::filesystem::path final_;
    std::filesystem::path temporary_;
};

} // namespace vorlane

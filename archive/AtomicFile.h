#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace vorlane {

// A file that takes its final name whole or not at all: it is written beside
// that name under a hidden temporary one and renamed into place by Commit, so
// that a file cut short (an error, a cancel, a kill) never carries the final
// name and the file it replaces stays whole until then. Without Commit the
// destructor removes the temporary.
class AtomicFile {
public:
    // The temporary is ".NAME" + Suffix beside Final, made by whoever writes
    // Path() (a worker process may), and renamed as it stands. Throws
    // std::filesystem::filesystem_error.
    AtomicFile(std::filesystem::path Final, std::string_view Suffix);
    // The temporary is ".NAME.XXXXXX.tmp" beside Final, made now and locked
    // while this object holds it, so that RemoveStaleTemporaries spares it. It
    // is written through Write; Commit gives it the replaced file's permissions
    // and flushes it to disk before the rename, and makes the rename durable.
    // Throws std::system_error.
    static AtomicFile Locked(std::filesystem::path Final);
    ~AtomicFile();
    AtomicFile(AtomicFile&& Other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::filesystem::path& Path() const { return temporary_; } // where to write
    const std::filesystem::path& Final() const { return final_; }
    // Appends to a Locked file.
    void Write(std::string_view Bytes);
    // Renames the temporary over Final, replacing any file of that name.
    void Commit();

private:
    AtomicFile() = default;
    void Close();

    std::filesystem::path final_;
    std::filesystem::path temporary_; // empty once renamed or moved away
    int fd_ = -1;                     // a Locked file's, holding the lock
};

// Removes from Folder what writers that were killed left: regular files of
// this user (never a link) whose names IsTemporary accepts, unless a live
// writer holds one locked. Files that cannot be listed or removed stay.
void RemoveStaleTemporaries(const std::filesystem::path& Folder,
                            const std::function<bool(std::string_view)>& IsTemporary);
// RemoveStaleTemporaries for the temporaries AtomicFile::Locked makes beside Final.
void RemoveStaleTemporariesOf(const std::filesystem::path& Final);

} // namespace vorlane

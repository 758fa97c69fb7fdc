/*
 * Writes a new version of a file beside the old one and renames it into place. An fd_ of -1 marks
 * a temporary that someone else writes and Commit merely renames; otherwise the object writes it
 * through Write and holds a flock on it until Commit has renamed it. The sweep for leftovers tests
 * that same lock, so creating, committing and sweeping have to agree on it. An empty temporary_
 * tells the destructor that there is nothing to remove.
 */
#include "archive/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vorlane {
namespace {

[[noreturn]] void ThrowSystemError(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A bare name such as "config.ini" has an empty parent path, which cannot be opened, so "." stands
// in for it.
std::filesystem::path FolderOf(const std::filesystem::path& Final) {
    const auto folder = Final.parent_path();
    return folder.empty() ? "." : folder;
}

// Locked temporaries are ".NAME.XXXXXX.tmp" beside NAME.
constexpr std::string_view kLockedSuffix = ".tmp";
constexpr std::size_t kRandomChars = 6;

bool IsLockedTemporaryOf(std::string_view Name, std::string_view FinalName) {
    const auto prefix = "." + std::string(FinalName) + ".";
    // For "config.ini" the prefix has 12 characters, so just names of 12 + 6 + 4 = 22 pass. The
    // exact length also keeps the substr below in range.
    if (Name.size() != prefix.size() + kRandomChars + kLockedSuffix.size() ||
        !Name.starts_with(prefix) || !Name.ends_with(kLockedSuffix)) {
        return false;
    }
    const auto random = Name.substr(prefix.size(), kRandomChars);
    // mkstemp's letters, whatever the locale.
    return std::ranges::all_of(random, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Makes a rename in the folder durable; losing it only costs the newest change.
void SyncFolder(const std::filesystem::path& Final) {
    const int fd = ::open(FolderOf(Final).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A new file under Pattern (ending in XXXXXX and the suffix), locked: the
// descriptor, and Pattern made its name.
int CreateLocked(std::string& Pattern, const std::string& Pristine, const std::string& Beside) {
    // A cleaner may remove the file between its creation and the lock: then it
    // is made anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // mkostemps overwrites the X's in place, so each attempt needs the untouched pattern
        // again.
        Pattern = Pristine;
        const int fd =
            ::mkostemps(Pattern.data(), static_cast<int>(kLockedSuffix.size()), O_CLOEXEC);
        if (fd < 0) {
            ThrowSystemError(errno, "cannot create a temporary file beside " + Beside);
        }
        struct stat opened {};
        struct stat named {};
        // The lock belongs to the open file, not to its name. Equal inode and device numbers prove
        // that the name still leads to the locked file and was not unlinked before the lock was
        // taken.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 &&
            ::stat(Pattern.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev) {
            return fd;
        }
        ::close(fd);
    }
    ThrowSystemError(EAGAIN, "cannot create a temporary file beside " + Beside);
}

} // namespace

AtomicFile::AtomicFile(std::filesystem::path Final, std::string_view Suffix)
    : final_(std::move(Final)),
      temporary_(final_.parent_path() / ("." + final_.filename().string() + std::string(Suffix))) {}

AtomicFile AtomicFile::Locked(std::filesystem::path Final) {
    AtomicFile file;
    file.final_ = std::move(Final);
    const auto pristine = (file.final_.parent_path() / ("." + file.final_.filename().string() +
                                                        "." + std::string(kRandomChars, 'X')))
                              .string() +
                          std::string(kLockedSuffix);
    std::string path;
    // temporary_ is set only after this succeeds, so a throw leaves the destructor no name to
    // unlink.
    file.fd_ = CreateLocked(path, pristine, file.final_.string());
    file.temporary_ = path;
    return file;
}

AtomicFile::~AtomicFile() {
    Close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

// The source is emptied explicitly, so that one object alone closes the descriptor and unlinks the
// file.
AtomicFile::AtomicFile(AtomicFile&& Other) noexcept
    : final_(std::move(Other.final_)), temporary_(std::exchange(Other.temporary_, {})),
      fd_(std::exchange(Other.fd_, -1)) {}

void AtomicFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second Close harmless: the destructor calls it again after Commit.
        fd_ = -1;
    }
}

void AtomicFile::Write(std::string_view Bytes) {
    while (!Bytes.empty()) {
        // write may take fewer bytes than asked: if 4096 of 10000 go out, the loop continues with
        // the other 5904. A result of 0 counts as an I/O error, or the loop might never end.
        const auto done = ::write(fd_, Bytes.data(), Bytes.size());
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            ThrowSystemError(done < 0 ? errno : EIO, "cannot write " + temporary_.string());
        }
        Bytes.remove_prefix(static_cast<std::size_t>(done));
    }
}

void AtomicFile::Commit() {
    if (fd_ < 0) {
        std::filesystem::rename(temporary_, final_);
        temporary_.clear();
        return;
    }
    struct stat info {};
    // The mask drops the file type and keeps the permission bits; a file with no predecessor gets
    // 0644 instead of the 0600 that mkostemps gives.
    const auto mode = ::stat(final_.c_str(), &info) == 0 ? info.st_mode & 07777U : 0644U;
    ::fchmod(fd_, mode); // keep the old file's permissions
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd_) != 0) {
        ThrowSystemError(errno, "cannot flush " + temporary_.string());
    }
    // The file stays open, and so locked, until it has its final name.
    if (::rename(temporary_.c_str(), final_.c_str()) != 0) {
        ThrowSystemError(errno, "cannot replace " + final_.string());
    }
    temporary_.clear();
    Close(); // flushed already: nothing is left to fail
    SyncFolder(final_);
}

void RemoveStaleTemporaries(const std::filesystem::path& Folder,
                            const std::function<bool(std::string_view)>& IsTemporary) {
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(Folder.empty() ? "." : Folder, error)) {
        if (!IsTemporary(entry.path().filename().string())) {
            continue;
        }
        const auto& path = entry.path();
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a pipe of a matching name from
        // blocking the open.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        // LOCK_NB skips a file whose writer is alive instead of waiting for it. The unlink happens
        // under the lock, so a writer waiting in CreateLocked then finds its name gone and tries
        // again.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
}

void RemoveStaleTemporariesOf(const std::filesystem::path& Final) {
    RemoveStaleTemporaries(Final.parent_path(), [name = Final.filename().string()](auto Name) {
        return IsLockedTemporaryOf(Name, name);
    });
}

} // namespace vorlane

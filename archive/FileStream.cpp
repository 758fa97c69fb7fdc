/*
 * Reads a regular file through a descriptor, with the position kept in the object and the size
 * taken once at opening.
 */
#include "archive/FileStream.h"

#include "archive/FormatError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlane {

FileStream::FileStream(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw FormatError(path_, 0, std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat info {};
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw FormatError(path_, 0, "cannot open: not a regular file");
    }
    size_ = info.st_size;
}

FileStream::~FileStream() {
    ::close(fd_);
}

std::size_t FileStream::Read(std::span<std::byte> buffer) {
    std::size_t done = 0;
    while (done < buffer.size() && position_ < size_) {
        // pread takes its offset as an argument and may deliver less than asked, so the loop asks
        // again for the rest from the advanced position.
        const auto got = ::pread(fd_, buffer.data() + done, buffer.size() - done, position_);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // read error or the file shrank: deliver what we have
        }
        done += static_cast<std::size_t>(got);
        position_ += got;
    }
    return done;
}

void FileStream::Seek(std::int64_t position) {
    position_ = position < 0 ? 0 : position;
}

} // namespace vorlane

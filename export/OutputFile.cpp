/*
 * Wraps a C stdio file so that a failed open, write, seek or close throws with the path and the
 * system's reason.
 */
#include "export/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vorlane {

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), file_(std::fopen(path_.c_str(), "wb")) {
    if (file_ == nullptr) {
        Fail("cannot create");
    }
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) {
        std::fclose(file_); // NOLINT(cppcoreguidelines-owning-memory): owned here
    }
}

void OutputFile::Write(std::span<const std::byte> bytes) {
    Write(bytes.data(), bytes.size());
}

void OutputFile::Write(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) {
        Fail("cannot write");
    }
}

void OutputFile::Seek(long offset) {
    // Offsets count from the start of the file, and the next Write overwrites what is there.
    if (std::fseek(file_, offset, SEEK_SET) != 0) {
        Fail("cannot seek in");
    }
}

void OutputFile::Close() {
    // Cleared before the result is known, so the destructor never closes twice. Buffered bytes are
    // written out here, so a full disk may only show now.
    if (std::fclose(std::exchange(file_, nullptr)) != 0) {
        Fail("cannot close");
    }
}

void OutputFile::Fail(const char* what) const {
    throw std::runtime_error(std::string(what) + " " + path_ + ": " + std::strerror(errno));
}

} // namespace vorlane

#pragma once

#include "archive/Stream.h"

#include <string>

namespace vorlane {

// A read-only stream on a file of the file system. Opening a file that cannot be
// opened raises FormatError at offset 0.
class FileStream : public Stream {
public:
    explicit FileStream(std::string path);
    ~FileStream() override;

    std::size_t Read(std::span<std::byte> buffer) override;
    void Seek(std::int64_t position) override;
    std::int64_t Position() const override { return position_; }
    std::int64_t Size() const override { return size_; }
    const std::string& Name() const override { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
};

} // namespace vorlane

#pragma once

#include "archive/FileStream.h"

#include <cstdint>
#include <span>
#include <string>

namespace vorlane {

// A sample record's own read handle on the archive file, so that playing never
// touches the shared archive stream. Reads are limited to the bytes of one archive
// entry: a record whose data runs past its file delivers what exists and ends.
// Positions are absolute offsets in the archive file.
class RecordFile {
public:
    // Raises FormatError when the file cannot be opened.
    RecordFile(const std::string& path, std::int64_t entryOffset, std::int64_t entrySize);

    void Seek(std::int64_t position) { position_ = position; }
    std::int64_t Position() const { return position_; }
    std::size_t Read(std::span<std::byte> buffer);

private:
    FileStream file_;
    std::int64_t begin_;
    std::int64_t end_;
    std::int64_t position_ = 0;
};

} // namespace vorlane

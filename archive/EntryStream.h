#pragma once

#include "archive/Stream.h"

namespace vorlane {

// A window on another stream: the bytes [offset, offset + size) of it, clamped to
// what the other stream holds. Readers of a file inside the archive get one of
// these, so a damaged file can never read into the next one or past the archive.
// Positions are relative to the window; errors name the offset in the whole file.
class EntryStream : public Stream {
public:
    EntryStream(Stream& base, std::int64_t offset, std::int64_t size);

    std::size_t Read(std::span<std::byte> buffer) override;
    void Seek(std::int64_t position) override { position_ = position < 0 ? 0 : position; }
    std::int64_t Position() const override { return position_; }
    std::int64_t Size() const override { return size_; }
    const std::string& Name() const override { return base_.Name(); }
    std::int64_t FileOffset(std::int64_t position) const override {
        return base_.FileOffset(offset_ + position);
    }

private:
    Stream& base_;
    std::int64_t offset_;
    std::int64_t size_;
    std::int64_t position_ = 0;
};

} // namespace vorlane

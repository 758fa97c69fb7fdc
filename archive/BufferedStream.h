#pragma once

#include "archive/Stream.h"

#include <vector>

namespace vorlane {

// Reads another stream ahead in large blocks, so that parsers reading many small
// fields (the archive's folder tree) make few system calls. Positions, sizes,
// names and error offsets are those of the other stream.
class BufferedStream : public Stream {
public:
    explicit BufferedStream(Stream& base, std::size_t blockSize = std::size_t{64} * 1024);

    std::size_t Read(std::span<std::byte> buffer) override;
    void Seek(std::int64_t position) override { position_ = position < 0 ? 0 : position; }
    std::int64_t Position() const override { return position_; }
    std::int64_t Size() const override { return base_.Size(); }
    const std::string& Name() const override { return base_.Name(); }
    std::int64_t FileOffset(std::int64_t position) const override {
        return base_.FileOffset(position);
    }

private:
    void Fill();

    Stream& base_;
    std::vector<std::byte> block_;
    std::int64_t blockStart_ = 0;
    std::size_t blockLength_ = 0;
    std::int64_t position_ = 0;
};

} // namespace vorlane

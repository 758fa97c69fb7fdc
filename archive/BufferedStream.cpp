/*
 * Serves small reads from one in-memory block, refilled from the base stream when the position
 * falls outside it. Seeking changes just the position, so a jump within the loaded block costs no
 * read.
 */
#include "archive/BufferedStream.h"

#include <algorithm>
#include <cstring>

namespace vorlane {

BufferedStream::BufferedStream(Stream& base, std::size_t blockSize)
    : base_(base), block_(std::max<std::size_t>(blockSize, 1)), position_(base.Position()) {}

void BufferedStream::Fill() {
    base_.Seek(position_);
    blockStart_ = position_;
    blockLength_ = base_.Read(block_);
}

std::size_t BufferedStream::Read(std::span<std::byte> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const auto inBlock = position_ - blockStart_;
        // With 50 bytes loaded from 100, position 149 is served from memory and 150 refills; an
        // empty refill means the end.
        if (inBlock < 0 || inBlock >= static_cast<std::int64_t>(blockLength_)) {
            Fill();
            if (blockLength_ == 0) {
                break;
            }
            continue;
        }
        const auto count =
            std::min(buffer.size() - done, blockLength_ - static_cast<std::size_t>(inBlock));
        std::memcpy(buffer.data() + done, block_.data() + inBlock, count);
        done += count;
        position_ += static_cast<std::int64_t>(count);
    }
    return done;
}

} // namespace vorlane

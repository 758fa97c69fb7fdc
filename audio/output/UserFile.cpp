#include "audio/output/UserFile.h"

#include <algorithm>
#include <limits>

namespace vorlane::audio {

std::size_t UserFile::Read(std::span<std::byte> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const auto wanted = static_cast<std::uint32_t>(
            std::min<std::size_t>(buffer.size() - done, std::numeric_limits<std::uint32_t>::max()));
        // A callback that claims more than it was asked for is held to the request.
        const std::uint32_t got =
            std::min(procs_.read(buffer.data() + done, wanted, user_), wanted);
        if (got == 0) {
            break;
        }
        done += got;
    }
    position_ += done;
    return done;
}

bool UserFile::Seek(std::uint64_t offset) {
    if (!procs_.seek(offset, user_)) {
        return false;
    }
    position_ = offset;
    return true;
}

} // namespace vorlane::audio

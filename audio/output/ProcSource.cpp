#include "audio/output/ProcSource.h"

#include "audio/output/SampleLoops.h"

#include <algorithm>
#include <cstring>

namespace vorlane::audio {

std::size_t ProcSource::Read(std::span<float> out) {
    const std::size_t frameBytes = std::size_t{2} * channels_;
    const std::size_t frames = out.size() / channels_;
    std::size_t have = bytes_.size();
    bytes_.resize(frames * frameBytes);
    // Asks again while the proc delivers only part of a frame, so that 0 frames
    // means the end.
    while (!ended_ && have < frameBytes) {
        const auto wanted = static_cast<std::uint32_t>(bytes_.size() - have);
        const std::uint32_t result = proc_(channel_, bytes_.data() + have, wanted, user_);
        ended_ = (result & kStreamProcEnd) != 0;
        const std::uint32_t got = std::min(result & ~kStreamProcEnd, wanted);
        if (got == 0 && !ended_) {
            // An underrun: the proc has nothing yet, so the stream plays silence.
            bytes_.resize(have);
            std::fill_n(out.begin(), frames * channels_, 0.0F);
            return frames;
        }
        have += got;
    }
    const std::size_t whole = have / frameBytes;
    Pcm16ToFloat(bytes_.data(), out.data(), whole * channels_);
    const std::size_t rest = ended_ ? 0 : have - whole * frameBytes;
    std::memmove(bytes_.data(), bytes_.data() + whole * frameBytes, rest);
    bytes_.resize(rest);
    return whole;
}

bool ProcSource::Rewind() {
    ended_ = false;
    bytes_.clear();
    return true;
}

} // namespace vorlane::audio

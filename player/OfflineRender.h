#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace vorlane {

class Transport;

// Every offline render goes by these blocks, and stops a take that never ends
// at this cap (an hour of its clock) unless it asks for less.
inline constexpr std::size_t kOfflineBlockFrames = 1024;
inline constexpr std::uint64_t kOfflineCapFrames = std::uint64_t{3600} * 44100;

// Receives each rendered block: interleaved stereo 16-bit samples.
using OfflineSink = std::function<void(std::span<const std::int16_t>)>;

struct OfflineResult {
    enum class End {
        Ended,  // the take ended and nothing plays
        Next,   // the take ended and another began (Auto advance)
        Cut,    // the take reached the cap and still plays
        Failed, // the engine does not render offline
    };
    End end = End::Ended;
    std::uint64_t frames = 0; // rendered to the sink
};

// Renders the transport's take on the offline device from where it stands,
// block by block into Sink; after each block RunMainThread runs what the sound
// side posted (track ends act there, as they do in the window's event loop).
// The last block is cut short so that the take's clock stops at CapFrames.
// Main thread; the sink may throw, which ends the render.
OfflineResult RenderTake(Transport& Transport, std::uint64_t CapFrames,
                         const std::function<void()>& RunMainThread, const OfflineSink& Sink);

} // namespace vorlane

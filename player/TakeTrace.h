#pragma once

#include "sound/Trace.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlane {

// Where a reader of a TakeTrace has got to.
struct TraceCursor {
    std::size_t byte = 0;
    std::uint64_t frame = 0;
};

// The trace of one take from its first frame, its frames on the take's clock.
// Kept packed (names once, numbers as varints: a few bytes per event), and
// bounded: past kMaxBytes it keeps nothing more and says so.
// Record runs on the render thread under the sound lock; the readers on any
// thread.
class TakeTrace final : public TraceSink {
public:
    // Sixteen hours of the demo's busiest track.
    static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

    // Origin: the engine frame of the take's frame 0.
    explicit TakeTrace(std::uint64_t Origin) : FOrigin(Origin) {}

    void Record(const TraceEvent& Event) override;
    // The take's clock stood for Frames (a pause): later events are moved back.
    void Paused(std::uint64_t Frames) { FOrigin.fetch_add(Frames); }

    // The events from Cursor on, which moves past them.
    std::vector<TraceRecord> EventsFrom(TraceCursor& Cursor) const;
    std::vector<TraceRecord> Events() const;
    // The frame where the take's sequence ended, once it has.
    std::optional<std::uint64_t> SequenceEnd() const;
    std::size_t Bytes() const;
    bool Truncated() const;

private:
    void Put(std::uint64_t Value);
    std::uint64_t Name(std::string_view Text);

    std::atomic<std::uint64_t> FOrigin;
    mutable std::mutex FLock;
    std::vector<std::uint8_t> FBytes;
    std::vector<std::string> FNames; // index 0 is the empty name
    std::unordered_map<std::string, std::uint64_t> FNameIndex;
    std::uint64_t FLastFrame = 0;
    std::optional<std::uint64_t> FSequenceEnd;
    bool FTruncated = false;
};

} // namespace vorlane

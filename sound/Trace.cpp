/*
 * Publishes the current sink through one atomic pointer, changed under the sound lock, and
 * provides a log that turns each event's views into owned strings and keeps them under its own
 * mutex.
 */
#include "sound/Trace.h"

#include "sound/SoundLock.h"

namespace vorlane {

namespace detail {
std::atomic<TraceSink*> traceSink{nullptr};
}

void SetTraceSink(TraceSink* sink) {
    const SoundLock lock;
    detail::traceSink.store(sink, std::memory_order_release);
}

TraceRecord TraceRecord::Of(const TraceEvent& event) {
    return {std::string(event.kind),
            event.frame,
            std::string(event.sequence),
            std::string(event.family),
            std::string(event.sound),
            event.delayMs,
            event.dueFrame,
            std::string(event.familyKind),
            event.mode};
}

void TraceLog::Record(const TraceEvent& event) {
    const std::lock_guard guard(lock_);
    events_.push_back(TraceRecord::Of(event));
}

std::vector<TraceRecord> TraceLog::Events() const {
    const std::lock_guard guard(lock_);
    // Returns a copy made under the lock, so later records cannot disturb the caller.
    return events_;
}

} // namespace vorlane

/*
 * Packs a take's events into one byte vector as they arrive and unpacks them for readers. Record
 * and EventsFrom must agree on the order and meaning of the fields, since nothing in the bytes
 * marks them. Frames are stored as steps from the event before, so decoding can start only at the
 * beginning or at a cursor left by an earlier read. FLock guards the bytes, the names and the
 * flags, while the origin is atomic.
 */
#include "player/TakeTrace.h"

#include <algorithm>
#include <array>

namespace vorlane {
namespace {

// An event is stored with its kind's position here as one byte; a kind not listed is left out of
// the trace.
constexpr std::array<std::string_view, 13> kKinds{
    TraceKind::SequencePlay, TraceKind::SequenceRepeat, TraceKind::SequenceEnd,
    TraceKind::SequenceStop, TraceKind::FamilyStart,    TraceKind::FamilyCycleEnd,
    TraceKind::FamilyFinish, TraceKind::MemberStart,    TraceKind::MemberEnd,
    TraceKind::Delay,        TraceKind::FinishRequest,  TraceKind::RecordStart,
    TraceKind::SoundPass,
};
// The most an event can take: a kind and eight varints of 10 bytes, and a new
// name's text (names are few; the bound is a soft one).
constexpr std::size_t kMaxEventBytes = 1 + 8 * 10;

std::uint64_t Get(const std::vector<std::uint8_t>& Bytes, std::size_t& At) {
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = Bytes[At++];
        value |= std::uint64_t{byte & 0x7FU} << shift;
        if ((byte & 0x80U) == 0) {
            return value;
        }
    }
}

} // namespace

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC 0x02,
// which Get reads as 44 + 2 * 128.
void TakeTrace::Put(std::uint64_t Value) {
    while (Value >= 0x80) {
        FBytes.push_back(static_cast<std::uint8_t>(Value | 0x80U));
        Value >>= 7;
    }
    FBytes.push_back(static_cast<std::uint8_t>(Value));
}

// Gives a new name the next number, from 1, so number n is found at FNames[n - 1]. The caller
// holds FLock.
std::uint64_t TakeTrace::Name(std::string_view Text) {
    if (Text.empty()) {
        return 0;
    }
    const auto [at, added] = FNameIndex.try_emplace(std::string(Text), FNames.size() + 1);
    if (added) {
        FNames.emplace_back(Text);
    }
    return at->second;
}

// Frames before the origin (the stop of the take before) are the take's 0.
void TakeTrace::Record(const TraceEvent& Event) {
    const auto kind = std::ranges::find(kKinds, Event.kind);
    const std::uint64_t origin = FOrigin.load();
    const std::uint64_t frame = Event.frame - std::min(origin, Event.frame);
    const std::lock_guard lock(FLock);
    // Done before the size check, so that the end is known even when the trace is full. Only the
    // first end counts.
    if (Event.kind == TraceKind::SequenceEnd && !FSequenceEnd) {
        FSequenceEnd = frame;
    }
    if (FTruncated || kind == kKinds.end() || FBytes.size() + kMaxEventBytes > kMaxBytes) {
        // An unlisted kind alone does not mark the trace as truncated.
        FTruncated = FTruncated || kind != kKinds.end();
        return;
    }
    // Frames only grow within a take; a due frame is stored after its event's.
    const std::uint64_t at = std::max(frame, FLastFrame);
    FBytes.push_back(static_cast<std::uint8_t>(kind - kKinds.begin()));
    // After an event at 1000, one at 1500 stores 500; one at 900 stores 0 and reads back as 1000.
    Put(at - FLastFrame);
    FLastFrame = at;
    Put(Name(Event.sequence));
    Put(Name(Event.family));
    Put(Name(Event.sound));
    Put(Event.delayMs);
    const std::uint64_t due = Event.dueFrame - std::min(origin, Event.dueFrame);
    // 0 means no due frame, so the distance is stored plus one: due 700 for an event at 500 gives
    // 201. A due frame before the event reads back as the event's own.
    Put(Event.dueFrame == 0 ? 0 : due - std::min(due, at) + 1);
    Put(Name(Event.familyKind));
    // By way of 32 bits a negative mode takes five bytes instead of ten.
    Put(static_cast<std::uint32_t>(Event.mode));
}

std::vector<TraceRecord> TakeTrace::EventsFrom(TraceCursor& Cursor) const {
    const std::lock_guard lock(FLock);
    std::vector<TraceRecord> events;
    std::size_t at = Cursor.byte;
    std::uint64_t frame = Cursor.frame;
    const auto name = [this](std::uint64_t index) {
        return index == 0 ? std::string() : FNames[index - 1];
    };
    while (at < FBytes.size()) {
        TraceRecord record;
        record.kind = kKinds[FBytes[at++]];
        frame += Get(FBytes, at);
        record.frame = frame;
        record.sequence = name(Get(FBytes, at));
        record.family = name(Get(FBytes, at));
        record.sound = name(Get(FBytes, at));
        record.delayMs = static_cast<std::uint32_t>(Get(FBytes, at));
        const auto due = Get(FBytes, at);
        record.dueFrame = due == 0 ? 0 : frame + due - 1;
        record.familyKind = name(Get(FBytes, at));
        record.mode = static_cast<std::int32_t>(Get(FBytes, at));
        events.push_back(std::move(record));
    }
    // Both go together: the next step counts from this frame. Bytes are only ever appended, so the
    // position stays good.
    Cursor = {at, frame};
    return events;
}

std::vector<TraceRecord> TakeTrace::Events() const {
    TraceCursor cursor;
    return EventsFrom(cursor);
}

std::optional<std::uint64_t> TakeTrace::SequenceEnd() const {
    const std::lock_guard lock(FLock);
    return FSequenceEnd;
}

std::size_t TakeTrace::Bytes() const {
    const std::lock_guard lock(FLock);
    // An estimate: each name counts as 32 bytes whatever its length, and the index map is left
    // out.
    return FBytes.size() + FNames.size() * 32;
}

bool TakeTrace::Truncated() const {
    const std::lock_guard lock(FLock);
    return FTruncated;
}

} // namespace vorlane

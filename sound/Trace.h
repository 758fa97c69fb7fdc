#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// The sequencer's event log, each event stamped with its engine frame. Off
// unless a sink is set; when off, recording costs one load and a branch.
namespace TraceKind {
inline constexpr std::string_view SequencePlay = "sequence-play";
inline constexpr std::string_view SequenceRepeat = "sequence-repeat";
inline constexpr std::string_view SequenceEnd = "sequence-end";
inline constexpr std::string_view SequenceStop = "sequence-stop";
inline constexpr std::string_view FamilyStart = "family-start";
inline constexpr std::string_view FamilyCycleEnd = "family-cycle-end";
inline constexpr std::string_view FamilyFinish = "family-finish";
inline constexpr std::string_view MemberStart = "member-start";
inline constexpr std::string_view MemberEnd = "member-end";
inline constexpr std::string_view Delay = "delay"; // a start command: delayMs, dueFrame
inline constexpr std::string_view FinishRequest = "finish-request"; // Auto advance asks to end
inline constexpr std::string_view RecordStart = "record-start";     // a member moves to a record
inline constexpr std::string_view SoundPass =
    "sound-pass"; // a sound's pass through its records is over
} // namespace TraceKind

// Views valid only during Record. Names are empty where they do not apply.
struct TraceEvent {
    std::string_view kind;
    std::uint64_t frame = 0;
    std::string_view sequence;
    std::string_view family;
    std::string_view sound;
    std::uint32_t delayMs = 0;
    std::uint64_t dueFrame = 0;
    std::string_view familyKind; // family-start: "pad", "long", "shuffle" or "plain"
    std::int32_t mode = 0;       // family-start: 0 in order, 1 random, 2 shuffle
};

// Receives events under the sound lock, in the order they happen.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void Record(const TraceEvent& event) = 0;
};

// Null turns tracing off. Takes the sound lock, so once it returns the previous
// sink receives nothing more and may be destroyed.
void SetTraceSink(TraceSink* sink);

namespace detail {
extern std::atomic<TraceSink*> traceSink;
}

// The sink, or null when tracing is off.
inline TraceSink* ActiveTraceSink() {
    return detail::traceSink.load(std::memory_order_acquire);
}

// An event with its own copies of the names.
struct TraceRecord {
    std::string kind;
    std::uint64_t frame = 0;
    std::string sequence;
    std::string family;
    std::string sound;
    std::uint32_t delayMs = 0;
    std::uint64_t dueFrame = 0;
    std::string familyKind;
    std::int32_t mode = 0;

    static TraceRecord Of(const TraceEvent& event);
};

// A sink that keeps every event; readable from any thread.
class TraceLog final : public TraceSink {
public:
    void Record(const TraceEvent& event) override;
    std::vector<TraceRecord> Events() const;

private:
    mutable std::mutex lock_;
    std::vector<TraceRecord> events_;
};

} // namespace vorlane

// A take's trace: events on the take's clock, kept packed and bounded.

#include "player/TakeTrace.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

TEST(TakeTrace, KeepsEventsOnTheTakesClockAndStopsAtItsBound) {
    TakeTrace trace(500);
    TraceEvent event;
    event.kind = TraceKind::Delay;
    event.frame = 400; // before the take began: its frame 0
    event.sequence = "S";
    event.family = "F";
    event.delayMs = 250;
    event.dueFrame = 11525;
    trace.Record(event);
    event.kind = "not-a-kind"; // unknown kinds are left out
    trace.Record(event);
    const auto events = trace.Events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].kind, TraceKind::Delay);
    EXPECT_EQ(events[0].frame, 0U);
    EXPECT_EQ(events[0].dueFrame, 11025U);
    EXPECT_EQ(events[0].delayMs, 250U);
    EXPECT_EQ(events[0].family, "F");
    EXPECT_EQ(events[0].sound, "");

    // Hours of events: the trace keeps what fits and says it was cut.
    event.kind = TraceKind::MemberStart;
    event.sound = "member";
    std::uint64_t frame = 500;
    while (!trace.Truncated()) {
        event.frame = frame += 4410;
        trace.Record(event);
    }
    EXPECT_LE(trace.Bytes(), TakeTrace::kMaxBytes + 1024);
    EXPECT_GT(trace.Events().size(), TakeTrace::kMaxBytes / 16);
    EXPECT_EQ(trace.SequenceEnd(), std::nullopt);
}

} // namespace
} // namespace vorlane

// A take's trace is written on the render thread and read on the main thread
// (the timeline window's cursor) at once; every event arrives once, in order.

#include "player/TakeTrace.h"
#include "sound/SoundLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorlane {
namespace {

TEST(TakeTraceThreads, ACursorReadsEveryEventOnceWhileTheyAreRecorded) {
    constexpr std::uint64_t kEvents = 20000;
    // Events are read back counted from this starting frame: one recorded at frame 1000 + 10 * i
    // comes out at 10 * i.
    TakeTrace trace(1000);
    const std::vector<std::string> sounds{"s0", "s1", "s2", "s3", "s4", "s5", "s6"};
    std::thread render([&trace, &sounds] {
        for (std::uint64_t i = 0; i < kEvents; ++i) {
            // Taken anew for each event and released at the end of the round, so the reader runs
            // between records as well as against them.
            const SoundLock lock;
            TraceEvent event;
            event.kind = i % 2 == 0 ? TraceKind::MemberStart : TraceKind::MemberEnd;
            event.frame = 1000 + 10 * i;
            event.sequence = "S";
            event.family = i % 3 == 0 ? "A" : "B";
            event.sound = sounds[i % 7];
            trace.Record(event);
            // Paused comes after event 10000 is recorded, so that event keeps its frame and only
            // later ones move back by 5.
            if (i == kEvents / 2) {
                trace.Paused(5);
            }
        }
    });
    TraceCursor cursor;
    std::vector<TraceRecord> read;
    // Ends on the count alone: a repeated event would fill it early and break the order checked
    // below.
    while (read.size() < kEvents) {
        for (auto& event : trace.EventsFrom(cursor)) {
            read.push_back(std::move(event));
        }
    }
    render.join();
    EXPECT_TRUE(trace.EventsFrom(cursor).empty());
    ASSERT_EQ(read.size(), kEvents);
    for (std::uint64_t i = 0; i < kEvents; ++i) {
        // Event 10000 reads as frame 100000, event 10001 as 100010 - 5 = 100005.
        const auto shift = i > kEvents / 2 ? 5U : 0U;
        ASSERT_EQ(read[i].frame, 10 * i - shift) << i;
        ASSERT_EQ(read[i].sound, "s" + std::to_string(i % 7)) << i;
        ASSERT_EQ(read[i].family, i % 3 == 0 ? "A" : "B") << i;
    }
    EXPECT_FALSE(trace.Truncated());
    EXPECT_EQ(trace.Events().size(), kEvents);
}

} // namespace
} // namespace vorlane

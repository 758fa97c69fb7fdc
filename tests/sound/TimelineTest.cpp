/*
 * Plays sequences through the playback fixture and checks that a Timeline built from the recorded
 * trace events has the right lanes, bars, gaps and markers, to the exact frame. The first two
 * tests share one path: describe a recipe, play it, render enough frames, then convert the trace
 * with TimelineOf. Rendering has to come first, since the timeline is built from the events
 * already recorded. The last test feeds samples straight to a Timeline and needs no fixture.
 */
#include "sound/Timeline.h"
#include "sound/AutoAdvance.h"
#include "sound/Sequence.h"
#include "tests/sound/SequencerFixtures.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

using test::FamilyOf;
using test::Member;
using tools::F32;
using tools::S32;

constexpr std::uint64_t kSecond = audio::kOutputRate;

Timeline TimelineOf(const test::PlaybackFixture& fixture) {
    Timeline timeline;
    for (const auto& event : fixture.trace.Events()) {
        timeline.Add(event);
    }
    return timeline;
}

// A bar or a gap reduced to its two frame positions, so that whole lists can be compared with one
// EXPECT_EQ.
struct Span {
    std::uint64_t start;
    std::uint64_t end;
    bool operator==(const Span&) const = default;
};

std::vector<Span> BarsOf(const TimelineLane& lane) {
    std::vector<Span> bars;
    for (const auto& bar : lane.bars) {
        // A bar still open has no end and shows up as 0, which cannot be mistaken for the end of a
        // bar that played.
        bars.push_back({bar.start, bar.end.value_or(0)});
    }
    return bars;
}

std::vector<Span> GapsOf(const TimelineLane& lane, TimelineGapKind kind) {
    std::vector<Span> gaps;
    for (const auto& gap : lane.gaps) {
        if (gap.kind == kind) {
            gaps.push_back({gap.start, gap.end});
        }
    }
    return gaps;
}

// Start 1 s, members of 2 s, sound delay 2 s, cycle delay 5 s, two cycles, time
// scale 0.5 (delays halved); a second family of one member with no delays.
TEST(TimelineTest, LanesBarsAndDelaysFallOnTheTraceFrames) {
    test::PlaybackFixture fixture;
    const tools::SequenceRecipe recipe{
        .name = "timing",
        .volume = F32(0),
        .loopCount = S32(0),
        .timeScale = F32(0.5F),
        .sounds = {Member("A", 1), Member("B", 2), Member("C", 3), Member("D", 4)},
        .families = {FamilyOf("F", {"A", "B", "C"}, 0, 1, {.start = 1, .sound = 2, .cycle = 5}),
                     FamilyOf("G", {"D"}, 1, 0)}};
    // The lengths belong to records 1 to 4 in order, so A, B and C last 2 s each and D lasts 1 s.
    auto& sequence = test::SequenceWithRecords(fixture, recipe,
                                               {2 * kSecond, 2 * kSecond, 2 * kSecond, kSecond});
    sequence.Play(0.0F);
    // The last bar ends at frame 904050, which is 20.5 s, so 21 s of output covers both cycles
    // whole.
    fixture.Render(21 * kSecond);
    const auto timeline = TimelineOf(fixture);

    ASSERT_EQ(timeline.Lanes().size(), 2U);
    const auto& f = timeline.Lanes()[0];
    EXPECT_EQ(f.family, "F");
    EXPECT_EQ(f.sequence, "timing");
    EXPECT_EQ(f.kind, "long");
    EXPECT_EQ(f.mode, 0);
    // Each bar is 88200 frames long. Within a cycle the next one starts 44100 frames after the
    // last ended, the 2 s sound delay at half scale.
    const std::vector<Span> bars{{44100, 132300},  {176400, 264600}, {308700, 396900},
                                 {551250, 639450}, {683550, 771750}, {815850, 904050}};
    EXPECT_EQ(BarsOf(f), bars);
    EXPECT_EQ(f.bars[3].sound, "A");
    EXPECT_EQ(GapsOf(f, TimelineGapKind::Start), (std::vector<Span>{{0, 44100}}));
    EXPECT_EQ(GapsOf(f, TimelineGapKind::Sound),
              (std::vector<Span>{
                  {132300, 176400}, {264600, 308700}, {639450, 683550}, {771750, 815850}}));
    // From 396900 to 551250 is 3.5 s, one second more than the halved cycle delay of 2.5 s alone.
    EXPECT_EQ(GapsOf(f, TimelineGapKind::Cycle), (std::vector<Span>{{396900, 551250}}));
    // A cycle ends with its last bar and not after the delay that follows, and the lane finishes
    // on the second of these frames.
    EXPECT_EQ(f.cycleEnds, (std::vector<std::uint64_t>{396900, 904050}));
    EXPECT_EQ(f.finished, 904050U);
    EXPECT_FALSE(f.finishRequested);

    const auto& g = timeline.Lanes()[1];
    EXPECT_EQ(g.mode, 1);
    EXPECT_EQ(BarsOf(g), (std::vector<Span>{{0, kSecond}}));
    EXPECT_TRUE(g.gaps.empty());
    // The track ends with the lane that finishes last: G is done after one second, F at 904050.
    EXPECT_EQ(timeline.TrackEnd(), 904050U);
}

// A member playing a sequential group of two records, looping until Auto
// advance asks the family to finish.
TEST(TimelineTest, RecordChangesAndTheFinishRequestAreMarked) {
    test::PlaybackFixture fixture;
    const auto first = fixture.Constant(1000, 1000);
    const auto second = fixture.Constant(500, 2000);
    fixture.bank.Header(1, test::kProject, fixture.bank.Seq({first, second}));
    const tools::SequenceRecipe recipe{.name = "groups",
                                       .volume = F32(0),
                                       .loopCount = S32(0),
                                       .sounds = {Member("A", 1, S32(1))},
                                       .families = {FamilyOf("F", {"A"}, 0, -1)}};
    auto& sequence = fixture.AddSequence(recipe);
    fixture.LoadBank();
    AutoAdvance = true;
    sequence.Play(0.0F);
    fixture.Render(20000);
    const auto timeline = TimelineOf(fixture);

    ASSERT_EQ(timeline.Lanes().size(), 1U);
    const auto& lane = timeline.Lanes()[0];
    ASSERT_FALSE(lane.bars.empty());
    // Two passes of the group: the second record at 1000, the first again at 1500, ...
    EXPECT_EQ(lane.bars[0].recordChanges, (std::vector<std::uint64_t>{1000, 1500, 2500}));
    EXPECT_EQ(lane.bars[0].end, 3000U);
    ASSERT_TRUE(lane.finishRequested.has_value());
    EXPECT_LE(*lane.finishRequested, *timeline.TrackEnd());
}

TEST(TimelineTest, LevelsAreTheRmsOfEach50Milliseconds) {
    Timeline timeline;
    // Two blocks of stereo frames: the first is filled with 16384 on both sides, the second stays
    // silent. As 16384 / 32768 is 0.5 and the signal is constant, its RMS is 0.5 too.
    std::vector<std::int16_t> output(2 * Timeline::kLevelFrames * 2, 0);
    std::fill(output.begin(), output.begin() + 2 * Timeline::kLevelFrames, 16384);
    timeline.AddOutput(output);
    timeline.AddOutput(std::vector<std::int16_t>(2 * 100, 16384)); // not a whole block yet
    ASSERT_EQ(timeline.Levels().size(), 2U);
    EXPECT_FLOAT_EQ(timeline.Levels()[0], 0.5F);
    EXPECT_FLOAT_EQ(timeline.Levels()[1], 0.0F);
    // The 100 frames left over give no level yet, but they do count towards the last frame.
    EXPECT_EQ(timeline.LastFrame(), 2 * Timeline::kLevelFrames + 100);
}

} // namespace
} // namespace vorlane

#include "sound/AutoAdvance.h"
#include "sound/Sequence.h"
#include "tests/sound/SequencerFixtures.h"

#include <gtest/gtest.h>

#include <utility>

namespace vorlane {
namespace {

using test::FamilyOf;
using test::Member;
using tools::S32;

using Frames = std::vector<std::uint64_t>;

// Joins family and frame into one string, such as "L@300", so a single comparison checks who
// finished, when and in what order.
std::vector<std::string> Finishes(const test::PlaybackFixture& fixture) {
    std::vector<std::string> finished;
    for (const auto& event : fixture.Events(TraceKind::FamilyFinish)) {
        finished.push_back(event.family + "@" + std::to_string(event.frame));
    }
    return finished;
}

// Everything endless: the sequence, its one family and its member sounds.
TEST(AutoAdvanceTest, EndlessSequencesEndAfterOneCycleOfTheirOnlyFamily) {
    const tools::SequenceRecipe recipe{.name = "endless",
                                       .loopCount = S32(-1),
                                       .sounds = {Member("a", 1, S32(-1)), Member("b", 2, S32(-1))},
                                       .families = {FamilyOf("F", {"a", "b"}, 0, -1)}};
    {
        SCOPED_TRACE("Auto advance");
        test::PlaybackFixture fixture;
        auto& sequence = test::SequenceWithRecords(fixture, recipe, {300, 400});
        AutoAdvance = true;
        sequence.Play(0.0F);
        const auto out = fixture.Render(5000);
        EXPECT_EQ(fixture.Frames(TraceKind::MemberStart), (Frames{0, 300}));
        EXPECT_EQ(fixture.Frames(TraceKind::SequenceEnd), Frames{700});
        EXPECT_EQ(out[699], 2000);
        EXPECT_EQ(out[700], 0);
        EXPECT_EQ(fixture.tracksEnded, 1);
    }
    {
        SCOPED_TRACE("without Auto advance");
        test::PlaybackFixture fixture;
        auto& sequence = test::SequenceWithRecords(fixture, recipe, {300, 400});
        sequence.Play(0.0F);
        fixture.Render(5000);
        EXPECT_EQ(fixture.Frames(TraceKind::MemberStart), Frames{0}); // a repeats for ever
        EXPECT_TRUE(fixture.Events(TraceKind::SequenceEnd).empty());
    }
}

TEST(AutoAdvanceTest, ALongFamilyEndsAtItsFirstCycleEnd) {
    test::PlaybackFixture fixture;
    const tools::SequenceRecipe recipe{
        .name = "long",
        .sounds = {Member("a", 1), Member("b", 2), Member("c", 3), Member("r", 4)},
        .families = {FamilyOf("L", {"a", "b", "c"}, 0, -1), FamilyOf("R", {"r"}, 1, -1)}};
    auto& sequence = test::SequenceWithRecords(fixture, recipe, {100, 100, 100, 1000});
    ASSERT_TRUE(sequence.FFamilies[0]->FIsLong);
    AutoAdvance = true;
    sequence.Play(0.0F);
    fixture.Render(5000);
    EXPECT_EQ(Finishes(fixture), (std::vector<std::string>{"L@300", "R@1000"}));
    EXPECT_EQ(fixture.Frames(TraceKind::SequenceEnd), Frames{1000});
    EXPECT_EQ(fixture.tracksEnded, 1);
}

TEST(AutoAdvanceTest, TwoPadsEachEndAfterTheirFirstSound) {
    const tools::SequenceRecipe recipe{
        .name = "pads",
        .loopCount = S32(-1),
        .sounds = {Member("p", 1), Member("e", 2)},
        .families = {FamilyOf("PAD", {"p"}, 1, -1), FamilyOf("EFXPAD", {"e"}, 2, -1)}};
    for (const bool autoAdvance : {true, false}) {
        SCOPED_TRACE(autoAdvance);
        test::PlaybackFixture fixture;
        auto& sequence = test::SequenceWithRecords(fixture, recipe, {500, 800});
        AutoAdvance = autoAdvance;
        sequence.Play(0.0F);
        fixture.Render(3000);
        if (autoAdvance) {
            EXPECT_EQ(Finishes(fixture), (std::vector<std::string>{"PAD@500", "EFXPAD@800"}));
            EXPECT_EQ(fixture.Frames(TraceKind::SequenceEnd), Frames{800});
        } else {
            EXPECT_EQ(fixture.Frames(TraceKind::MemberStart),
                      (Frames{0, 0, 500, 800, 1000, 1500, 1600, 2000, 2400, 2500}));
            EXPECT_TRUE(fixture.Events(TraceKind::SequenceEnd).empty());
        }
    }
}

// A start of 0 ms does not count: the first family to end goes on to its next
// member at once, so the track ends only when that one has played, not when the
// other family's member ends on the same frame.
TEST(AutoAdvanceTest, AZeroDelayStartIsNotAWaitThatAutoAdvanceCutsShort) {
    test::PlaybackFixture fixture;
    const tools::SequenceRecipe recipe{
        .name = "together",
        .sounds = {Member("a", 1), Member("b", 2)},
        .families = {FamilyOf("A", {"a"}, 1, -1), FamilyOf("B", {"b"}, 1, -1)}};
    auto& sequence = test::SequenceWithRecords(fixture, recipe, {1000, 1000});
    AutoAdvance = true;
    sequence.Play(0.0F);
    fixture.Render(5000);
    EXPECT_EQ(fixture.Frames(TraceKind::MemberStart), (Frames{0, 0, 1000}));
    EXPECT_EQ(fixture.Frames(TraceKind::SequenceEnd), Frames{2000});
    EXPECT_EQ(fixture.tracksEnded, 1);
}

// A long family of five has played four: progress 4/5 passes the 0.8 mark, so
// once every family is between sounds all finish at once; at 3/5 they go on.
TEST(AutoAdvanceTest, FourOfFiveCountsAsPastTheMark) {
    // L's members end at 100, 641, 1182 and 1723, each followed by 441 frames
    // (10 ms) of waiting. Its fourth end is the mark, whether the shuffle
    // family's sound ends after it (with L waiting) or before it.
    const std::vector<std::pair<std::size_t, std::vector<std::string>>> cases{
        {1800, {"L@1800", "S@1800"}}, {1300, {"S@1300", "L@1723"}}};
    for (const auto& [sEnds, finishes] : cases) {
        SCOPED_TRACE(sEnds);
        test::PlaybackFixture fixture;
        const tools::SequenceRecipe recipe{
            .name = "progress",
            .timeScale = tools::F32(1),
            .sounds = {Member("a", 1), Member("b", 2), Member("c", 3), Member("d", 4),
                       Member("e", 5), Member("s", 6)},
            .families = {FamilyOf("L", {"a", "b", "c", "d", "e"}, 0, 0, {.sound = 0.01F}),
                         FamilyOf("S", {"s"}, 2, 0)}};
        auto& sequence =
            test::SequenceWithRecords(fixture, recipe, {100, 100, 100, 100, 100, sEnds});
        AutoAdvance = true;
        sequence.Play(0.0F);
        fixture.Render(1301);
        if (sEnds == 1300) {
            EXPECT_FLOAT_EQ(sequence.MinProgress(), 0.6F);
        }
        fixture.Render(5000);
        EXPECT_EQ(Finishes(fixture), finishes);
    }
    AutoAdvance = false;
}

} // namespace
} // namespace vorlane

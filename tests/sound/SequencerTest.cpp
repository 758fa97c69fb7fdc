/*
 * Plays whole sequences through a PlaybackFixture and checks both the trace of events and the
 * rendered samples. A test adds a sequence, loads the bank, calls Play and then renders; time
 * moves on with the rendered frames, so events can be pinned to exact frames. Families choose the
 * members and the delays, and the sequence repeats its families. An end that comes by itself
 * raises SequenceEnd and counts in tracksEnded, whereas Stop raises neither.
 */
#include "audio/Random.h"
#include "sound/BuiltInSequence.h"
#include "sound/DelayedSound.h"
#include "sound/Level.h"
#include "sound/Sequence.h"
#include "tests/sound/SequencerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vorlane {
namespace {

using test::Delays;
using test::FamilyOf;
using test::Member;
using tools::F32;
using tools::S32;

constexpr std::uint64_t kSecond = audio::kOutputRate;

using Frames = std::vector<std::uint64_t>;

TEST(SequencerTest, BuiltInSequencePlaysItsSoundOnceAndTellsTheWindowOnce) {
    test::PlaybackFixture fixture;
    const auto record = fixture.Constant(1000, 10000);
    fixture.bank.Header(106, 107, record);
    auto& sequence = fixture.AddSequence(ReadBuiltInSequence());
    fixture.LoadBank();

    sequence.Play(-3.0F);
    const auto out = fixture.Render(3000);

    // Play's -3 is part of the total of -14, so the built-in sequence's own levels bring the other
    // -11.
    const auto level = static_cast<std::int16_t>(std::lround(10000.0F * LevelToGain(-14.0F)));
    EXPECT_EQ(out[0], level);
    EXPECT_EQ(out[999], level);
    EXPECT_EQ(out[1000], 0);
    EXPECT_EQ(fixture.Frames(TraceKind::MemberStart), Frames{0});
    EXPECT_EQ(fixture.Frames(TraceKind::FamilyFinish), Frames{1000});
    EXPECT_EQ(fixture.Frames(TraceKind::SequenceEnd), Frames{1000});
    EXPECT_EQ(fixture.tracksEnded, 1);
}

// Start 1 s, sounds of 2 s, sound delay 2 s, cycle delay 5 s, loop count 1,
// time scale 0.5: 1000, 1000, 1000, 3500, 1000, 1000 ms, then the end.
TEST(SequencerTest, DelaysFollowTheTimeScaleToTheFrame) {
    test::PlaybackFixture fixture;
    // The sound delay becomes 2 x 0.5 = 1 s and the cycle delay 5 x 0.5 = 2.5 s, while the start
    // delay shows up as its full 1 s. The gap between the two cycles is 3.5 s: the cycle delay
    // plus another 1 s.
    const tools::SequenceRecipe recipe{
        .name = "timing",
        .volume = F32(0),
        .loopCount = S32(0),
        .timeScale = F32(0.5F),
        .sounds = {Member("A", 1), Member("B", 2), Member("C", 3)},
        .families = {FamilyOf("F", {"A", "B", "C"}, 0, 1, {.start = 1, .sound = 2, .cycle = 5})}};
    auto& sequence =
        test::SequenceWithRecords(fixture, recipe, {2 * kSecond, 2 * kSecond, 2 * kSecond});

    sequence.Play(0.0F);
    const auto out = fixture.Render(21 * kSecond);

    // 1 s = 44100 frames; each start follows the previous end (2 s) by its delay.
    const Frames expectedStarts{44100, 176400, 308700, 551250, 683550, 815850};
    // The second start is 44100 + 88200 + 44100 = 176400; the fourth adds a sound of 88200 and a
    // gap of 154350 to 308700, which makes 551250.
    EXPECT_EQ(fixture.Frames(TraceKind::MemberStart), expectedStarts);
    EXPECT_EQ(test::Sounds(fixture.Events(TraceKind::MemberStart)),
              (std::vector<std::string>{"A", "B", "C", "A", "B", "C"}));
    std::vector<std::uint32_t> delays;
    for (const auto& event : fixture.Events(TraceKind::Delay)) {
        delays.push_back(event.delayMs);
    }
    // Seven delays go with six starts: the trailing 0 is followed by no start.
    EXPECT_EQ(delays, (std::vector<std::uint32_t>{1000, 1000, 1000, 3500, 1000, 1000, 0}));
    EXPECT_EQ(fixture.Frames(TraceKind::FamilyFinish), Frames{904050});
    EXPECT_EQ(fixture.Frames(TraceKind::SequenceEnd), Frames{904050});
    EXPECT_EQ(fixture.tracksEnded, 1);
    // The mix agrees with the trace.
    EXPECT_EQ(out[44099], 0);
    EXPECT_EQ(out[44100], 1000);
    EXPECT_EQ(out[551249], 0);
    EXPECT_EQ(out[551250], 1000);
    EXPECT_EQ(out[904049], 3000);
    EXPECT_EQ(out[904050], 0);
}

TEST(SequencerTest, ShufflePlaysEveryMemberOncePerCycle) {
    test::PlaybackFixture fixture;
    // Mode 2 shuffles. A loop count of 3 means four cycles, thus 12 starts and 4 x 600 = 2400
    // frames, which fit in the 3000 rendered.
    const tools::SequenceRecipe recipe{.name = "shuffle",
                                       .sounds = {Member("a", 1), Member("b", 2), Member("c", 3)},
                                       .families = {FamilyOf("S", {"a", "b", "c"}, 2, 3)}};
    auto& sequence = test::SequenceWithRecords(fixture, recipe, {100, 200, 300});
    SeedRandom(5);
    sequence.Play(0.0F);
    fixture.Render(3000);

    const auto played = test::Sounds(fixture.Events(TraceKind::MemberStart));
    // Leaves the test on a wrong count, as the slices below would run past the end of a shorter
    // list.
    ASSERT_EQ(played.size(), 12U);
    for (std::ptrdiff_t cycle = 0; cycle < 4; ++cycle) {
        std::vector<std::string> one(played.begin() + 3 * cycle, played.begin() + 3 * cycle + 3);
        // Sorted, since a cycle fixes the set of its members and not their order; the check does
        // not depend on the seed.
        std::sort(one.begin(), one.end());
        EXPECT_EQ(one, (std::vector<std::string>{"a", "b", "c"})) << "cycle " << cycle;
    }
    EXPECT_EQ(fixture.tracksEnded, 1);
}

TEST(SequencerTest, SequenceAndFamilyLoopCountsGiveTheCycles) {
    struct Case {
        std::int32_t sequenceLoops;
        std::int32_t familyLoops;
        std::size_t cycles;
        std::size_t repeats;
    };
    // The loop counts add up and do not multiply: with 1 and 2 there are 1 + 1 + 2 = 4 cycles, not
    // 2 x 3 = 6. The family's extra cycles are thus not played again when the sequence repeats.
    for (const auto& c : {Case{0, 0, 1, 0}, Case{1, 2, 4, 1}, Case{2, 0, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.sequenceLoops << " " << c.familyLoops);
        test::PlaybackFixture fixture;
        const tools::SequenceRecipe recipe{.name = "loops",
                                           .loopCount = S32(c.sequenceLoops),
                                           .sounds = {Member("a", 1)},
                                           .families = {FamilyOf("F", {"a"}, 0, c.familyLoops)}};
        auto& sequence = test::SequenceWithRecords(fixture, recipe, {100});
        sequence.Play(0.0F);
        fixture.Render(2000);
        EXPECT_EQ(fixture.Events(TraceKind::MemberStart).size(), c.cycles);
        EXPECT_EQ(fixture.Events(TraceKind::SequenceRepeat).size(), c.repeats);
        EXPECT_EQ(fixture.Frames(TraceKind::SequenceEnd), Frames{100 * c.cycles});
        EXPECT_EQ(fixture.tracksEnded, 1);
    }
}

// Gives a test one sequence with a single member that plays once, so that the start delay and the
// record's length alone decide the timing.
class OneMemberTrack : public ::testing::Test {
protected:
    TRSndSequence& Build(float startDelay, std::size_t frames = 1000) {
        const tools::SequenceRecipe recipe{
            .name = "track",
            .timeScale = F32(1),
            .sounds = {Member("a", 1)},
            .families = {FamilyOf("F", {"a"}, 0, 0, {.start = startDelay})}};
        return test::SequenceWithRecords(fixture, recipe, {frames});
    }
    test::PlaybackFixture fixture;
};

TEST_F(OneMemberTrack, PauseDuringADelayKeepsTheRest) {
    auto& sequence = Build(4.0F);
    sequence.Play(0.0F);
    fixture.Render(kSecond);
    sequence.Pause();
    // 1 s of the 4 s has passed, so 3 s remain. The pause lasts from second 1 to second 11, which
    // puts the start at 11 + 3 = 14 s.
    fixture.Render(10 * kSecond);
    EXPECT_TRUE(fixture.Events(TraceKind::MemberStart).empty());
    sequence.Resume();
    fixture.Render(4 * kSecond);
    EXPECT_EQ(fixture.Frames(TraceKind::MemberStart), Frames{14 * kSecond});
}

TEST_F(OneMemberTrack, PauseWhileAMemberPlaysHoldsItInPlace) {
    auto& sequence = Build(0.0F, 1000);
    sequence.Play(0.0F);
    fixture.Render(400);
    sequence.Pause();
    const auto paused = test::AfterCutFade(fixture.Render(500));
    EXPECT_EQ(paused, std::vector<std::int16_t>(paused.size(), 0));
    sequence.Resume();
    sequence.Resume(); // a resume that pauses nothing changes nothing
    const auto rest = fixture.Render(1000);
    // 400 of the 1000 frames were heard before the pause, so 600 are left. Resuming at frame 900
    // gives an end at 1500, and the single start at 0 shows that the member was not started anew.
    EXPECT_EQ(rest[599], 1000);
    EXPECT_EQ(rest[600], 0);
    EXPECT_EQ(fixture.Frames(TraceKind::MemberStart), Frames{0});
    EXPECT_EQ(fixture.Frames(TraceKind::SequenceEnd), Frames{1500});
}

TEST_F(OneMemberTrack, StopDuringADelayStartsNothingAndRaisesNoEnd) {
    auto& sequence = Build(1.0F);
    sequence.Play(0.0F);
    fixture.Render(kSecond / 2);
    sequence.Stop();
    // The worker must be gone as soon as Stop returns, before another frame is rendered; one still
    // counting its delay could start the member later.
    EXPECT_FALSE(sequence.FFamilies[0]->HasWorker());
    fixture.Render(3 * kSecond);
    EXPECT_TRUE(fixture.Events(TraceKind::MemberStart).empty());
    EXPECT_TRUE(fixture.Events(TraceKind::SequenceEnd).empty());
    EXPECT_EQ(fixture.tracksEnded, 0);
}

TEST_F(OneMemberTrack, StopWhileAMemberPlaysSilencesItAndLateEndsAreIgnored) {
    auto& sequence = Build(0.0F);
    sequence.Play(0.0F);
    fixture.Render(100);
    sequence.Stop();
    auto& family = *sequence.FFamilies[0];
    // Plays the part of an end that arrives after Stop: it must not count towards the cycle, or
    // the stopped family could go on.
    family.SoundEnded(0, 0, 0);
    EXPECT_EQ(family.EndedInCycle(), 0);
    EXPECT_EQ(fixture.Render(2000), std::vector<std::int16_t>(2000, 0));
    EXPECT_EQ(fixture.tracksEnded, 0);

    // And it plays again from the start.
    sequence.Play(0.0F);
    fixture.Render(2000);
    // 100 + 2000 frames had passed when Play was called again. The sole end in the trace is that
    // of the second run.
    EXPECT_EQ(fixture.Frames(TraceKind::SequenceEnd), Frames{2100 + 1000});
}

TEST(SequencerTest, WhatHasNothingToPlayEndsAtOnce) {
    test::PlaybackFixture fixture;
    // A member name that no sound carries and a mode of 7 both leave a family with nothing to
    // play. Such families finish at frame 0 and do not hold back F, whose end at 500 decides the
    // sequence's.
    const tools::SequenceRecipe recipe{.name = "partly empty",
                                       .sounds = {Member("a", 1), Member("b", 2)},
                                       .families = {FamilyOf("missing", {"nobody"}, 0, 0),
                                                    FamilyOf("F", {"a"}, 0, 0),
                                                    FamilyOf("odd mode", {"b"}, 7, 0)}};
    auto& partly = test::SequenceWithRecords(fixture, recipe, {500, 500});
    auto& empty = fixture.AddSequence({.name = "no families", .loopCount = S32(-1)});
    auto& endless = fixture.AddSequence({.name = "endless and empty",
                                         .loopCount = S32(-1),
                                         .families = {FamilyOf("missing", {"nobody"}, 0, -1)}});

    empty.Play(0.0F);
    endless.Play(0.0F);
    partly.Play(0.0F);
    fixture.Render(1000);

    const auto ends = fixture.Events(TraceKind::SequenceEnd);
    ASSERT_EQ(ends.size(), 3U);
    EXPECT_EQ(ends[0].sequence, "no families");
    EXPECT_EQ(ends[1].sequence, "endless and empty");
    EXPECT_EQ(ends[2].frame, 500U);
    std::vector<std::string> finished;
    for (const auto& event : fixture.Events(TraceKind::FamilyFinish)) {
        finished.push_back(event.family + "@" + std::to_string(event.frame));
    }
    // One missing@0 is expected although two sequences have a family of that name.
    EXPECT_EQ(finished, (std::vector<std::string>{"missing@0", "odd mode@0", "F@500"}));
    EXPECT_EQ(fixture.tracksEnded, 3);
}

// Members whose records yield no frame, with no delays: cycles and sequence
// passes take no time. A row of such cycles ends a counted family and leaves an
// endless one waiting, silent; a row of such passes ends an endless sequence.
// Auto advance ends the track at once. Time moves on in every case. ("At once"
// may be a frame late: the output layer moves on a frame after 64 rounds of
// callbacks at one frame.)
TEST(SequencerTest, CyclesAndPassesThatTakeNoTimeDoNotSpin) {
    const struct {
        const char* name;
        std::int32_t familyLoops;
        std::int32_t sequenceLoops;
        bool wrappingGroup; // the member plays a group that starts over by itself
        bool autoAdvance;
        // A row of empty cycles or passes is cut off at kMaxEmptyCycles starts, even with a loop
        // count of 1000000. A wrapping group in play holds its family in the first cycle, so its
        // count is 1.
        std::size_t starts;
        bool ends; // at once
    } cases[] = {
        {"endless family waits", -1, 0, false, false, kMaxEmptyCycles, false},
        {"counted family ends", 1000000, 0, false, false, kMaxEmptyCycles, true},
        {"endless sequence ends", 0, -1, false, false, kMaxEmptyCycles, true},
        {"wrapping group stays silent", -1, -1, true, false, 1, false},
        {"wrapping group in Auto advance", -1, -1, true, true, 1, true},
        {"endless family in Auto advance", -1, -1, false, true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PlaybackFixture fixture;
        const std::vector<std::uint32_t> empty{fixture.bank.Silence(0), fixture.bank.Silence(0)};
        fixture.bank.Header(1, test::kProject,
                            c.wrappingGroup ? fixture.bank.Seq(empty, 1) : empty[0]);
        auto& sequence =
            fixture.AddSequence({.name = "no time",
                                 .loopCount = S32(c.sequenceLoops),
                                 .sounds = {Member("a", 1)},
                                 .families = {FamilyOf("F", {"a"}, 0, c.familyLoops)}});
        fixture.LoadBank();
        // This is shared state and not part of the recipe, so every case sets it, to false as
        // well, before it plays.
        AutoAdvance = c.autoAdvance;
        sequence.Play(0.0F);
        fixture.Render(3000);
        EXPECT_EQ(audio::EngineTime(), 3000U);
        EXPECT_EQ(fixture.Frames(TraceKind::MemberStart).size(), c.starts);
        const auto ends = fixture.Frames(TraceKind::SequenceEnd);
        ASSERT_EQ(ends.size(), c.ends ? 1U : 0U);
        if (c.ends) {
            EXPECT_LE(ends[0], 1U);
        }
        sequence.Stop();
    }
}

TEST(SequencerTest, LevelsAddUpAndSetVolumeRelevelsPlayingMembers) {
    test::PlaybackFixture fixture;
    auto member = Member("a", 1);
    member.values.volume = F32(-1.0F);
    auto family = FamilyOf("F", {"a"}, 0, 0);
    family.volume = F32(-2.0F);
    const tools::SequenceRecipe recipe{
        .name = "levels", .volume = F32(-3.0F), .sounds = {member}, .families = {family}};
    auto& sequence = test::SequenceWithRecords(fixture, recipe, {10000});
    const auto level = [](float l) {
        return static_cast<std::int16_t>(std::lround(1000.0F * LevelToGain(l)));
    };

    // The levels of member, family, sequence and Play add up: -1 - 2 - 3 - 4 = -10.
    sequence.Play(-4.0F);
    EXPECT_EQ(fixture.Render(100).back(), level(-10.0F));
    // The new level takes the place of Play's -4 and is not added to it: -1 - 2 - 3 - 10 = -16.
    // With a duration of 0 it applies from the next frame rendered.
    sequence.SetVolume(0, -10.0F);
    EXPECT_EQ(fixture.Render(100).front(), level(-16.0F));
    // The extra level is all but the member's own -1: -2 - 3 - 10 = -15.
    EXPECT_EQ(sequence.FSounds[0]->ExtraLevel(), -15.0F);
}

} // namespace
} // namespace vorlane

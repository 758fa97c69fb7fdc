/*
 * Plays single sounds on records and groups of a bank and compares the rendered samples, and the
 * frames at which ends are raised, with exact expectations. A header ties the sound's id and
 * project to a bank item; it is written before LoadBank, and LoadBank comes before Play. The loop
 * count and Auto advance decide how many passes an item gets. An end reached by itself is raised
 * through OnEnd, while Stop, Detach and SetSource raise none.
 */
#include "audio/Random.h"
#include "audio/SoundInfos.h"
#include "sound/AutoAdvance.h"
#include "sound/Level.h"
#include "sound/Sound.h"
#include "tests/sound/PlaybackFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace vorlane {
namespace {

using tools::F32;
using tools::OptionalValue;
using tools::S32;

// Three records of distinct values and lengths, so that the mix shows which
// played, in which order, and where each ended.
constexpr std::array<std::size_t, 3> kLengths{300, 500, 700};
constexpr std::array<std::int16_t, 3> kValues{1000, 2000, 3000};

// An empty loops leaves the loop count out, which is not the same as 0: a sound without one does
// not start.
tools::SoundRecipe SoundOf(OptionalValue loops, std::uint16_t id = 1) {
    return {.name = "s" + std::to_string(id),
            .soundId = id,
            .projectId = 9,
            .values = {.volume = F32(0), .loopCount = std::move(loops)}};
}

std::array<std::uint32_t, 3> AddRecords(test::PlaybackFixture& fixture) {
    std::array<std::uint32_t, 3> records{};
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i] = fixture.Constant(kLengths[i], kValues[i]);
    }
    return records;
}

std::vector<std::int16_t> Expected(const std::vector<std::size_t>& order, std::size_t total) {
    std::vector<std::int16_t> out;
    for (const auto index : order) {
        out.insert(out.end(), kLengths[index], kValues[index]);
    }
    out.resize(total, 0);
    return out;
}

std::uint64_t LengthOf(const std::vector<std::size_t>& order) {
    std::uint64_t frames = 0;
    for (const auto index : order) {
        frames += kLengths[index];
    }
    return frames;
}

// A sound bound to item with its ends counted; the bank is loaded.
TRSound& LoadedSound(test::PlaybackFixture& playback, std::uint32_t item, std::int32_t loops,
                     test::EndCounter& counter) {
    auto& sound = playback.AddSound(SoundOf(S32(loops)));
    sound.OnEnd.Bind(counter, &test::EndCounter::OnEnd);
    playback.bank.Header(1, 9, item);
    playback.LoadBank();
    return sound;
}

class SoundPlaybackTest : public ::testing::Test {
protected:
    // Adds a sound bound to the item, loads the bank and plays the sound.
    TRSound& PlayOn(std::uint32_t item, OptionalValue loops) {
        auto& sound = fixture.AddSound(SoundOf(std::move(loops)));
        sound.OnEnd.Bind(ends, &test::EndCounter::OnEnd);
        fixture.bank.Header(1, 9, item);
        fixture.LoadBank();
        sound.Play();
        return sound;
    }

    test::PlaybackFixture fixture;
    test::EndCounter ends;
    // Stays below fixture because AddRecords writes to it: members are initialized in the order
    // they are declared.
    std::array<std::uint32_t, 3> records = AddRecords(fixture);
};

// Each case plays once on a fresh output: the mix must be exactly the records
// in order, gapless, then silence, with one end at the last record's end.
TEST(SoundLoopTest, LoopCountsDecideWhatEachSourcePlays) {
    constexpr std::uint32_t kSeed = 77;
    // Draws ahead what the random groups will draw: the same seed is set again right before each
    // Play, so the first draws there give the same indices.
    SeedRandom(kSeed);
    std::vector<std::size_t> drawn;
    drawn.reserve(2);
    for (int i = 0; i < 2; ++i) {
        drawn.push_back(RandomIndex(3));
    }
    SeedRandom(kSeed);
    // The group holds records 1 and 2, so its index of 0 or 1 is moved up by one.
    const std::size_t drawnOfTwo = 1 + RandomIndex(2);
    struct Case {
        const char* name;
        std::function<std::uint32_t(tools::BankWriter&, const std::array<std::uint32_t, 3>&)> item;
        std::int32_t loops;
        bool autoAdvance;
        std::vector<std::size_t> order;
    };
    const auto record = [](tools::BankWriter&, const auto& r) { return r[0]; };
    const std::vector<Case> cases{
        {"record once", record, 0, false, {0}},
        {"record three times", record, 2, false, {0, 0, 0}},
        {"endless record once in Auto advance", record, -1, true, {0}},
        {"sequential passes",
         [](tools::BankWriter& bank, const auto& r) {
             // One repeat means two passes of the whole group: 300 + 500 + 700 frames, twice, with
             // the end at 3000.
             return bank.Seq({r[0], r[1], r[2]});
         },
         1,
         false,
         {0, 1, 2, 0, 1, 2}},
        {"one-member sequential group restarts its record",
         [](tools::BankWriter& bank, const auto& r) { return bank.Seq({r[1]}); },
         2,
         false,
         {1, 1, 1}},
        {"multiple repeats its last member",
         [](tools::BankWriter& bank, const auto& r) {
             // The repeat goes to the last member alone: with a loop count of 1 the order is 0, 1,
             // 2, 2, and the end comes at 300 + 500 + 700 + 700 = 2200.
             return bank.Multiple({r[0], r[1], r[2]});
         },
         1,
         false,
         {0, 1, 2, 2}},
        {"multiple without repeats",
         [](tools::BankWriter& bank, const auto& r) {
             return bank.Multiple({r[0], r[1], r[2]});
         },
         0,
         false,
         {0, 1, 2}},
        // A group as the last member repeats by its own passes, as a source of its kind.
        {"multiple ending on a random group: one draw in Auto advance",
         [](tools::BankWriter& bank, const auto& r) {
             // A loop count of -1 would go on for ever; Auto advance cuts it to a single pass, so
             // one draw is made.
             return bank.Multiple({r[0], bank.Random({r[1], r[2]})});
         },
         -1,
         true,
         {0, drawnOfTwo}},
        {"multiple ending on a sequential group repeats its passes",
         [](tools::BankWriter& bank, const auto& r) {
             // Record 0 is played once; the repeat goes to the nested group, whose pass of 1 and 2
             // is heard twice.
             return bank.Multiple({r[0], bank.Seq({r[1], r[2]})});
         },
         1,
         false,
         {0, 1, 2, 1, 2}},
        {"sequential group of multiple groups",
         [](tools::BankWriter& bank, const auto& r) {
             // Record 1 is missing from the expected order: the first multiple group gives just
             // its first member here.
             return bank.Seq({bank.Multiple({r[0], r[1]}), bank.Multiple({r[2]})});
         },
         -1,
         true,
         {0, 2}},
        {"random draws a record per repeat",
         [](tools::BankWriter& bank, const auto& r) {
             return bank.Random({r[0], r[1], r[2]});
         },
         1, false, drawn},
        {"random drawing the same record restarts it",
         [](tools::BankWriter& bank, const auto& r) { return bank.Random({r[2]}); },
         1,
         false,
         {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PlaybackFixture playback;
        const auto r = AddRecords(playback);
        test::EndCounter counter;
        auto& sound = LoadedSound(playback, c.item(playback.bank, r), c.loops, counter);
        AutoAdvance = c.autoAdvance;
        // Seeded after the bank is built and directly before Play, so that no other draw in this
        // test comes between the seed and the group's first one.
        SeedRandom(kSeed);
        sound.Play();

        const auto length = LengthOf(c.order);
        EXPECT_EQ(playback.Render(length + 2000), Expected(c.order, length + 2000));
        EXPECT_EQ(counter.frames, std::vector<std::uint64_t>{length});
        EXPECT_FALSE(sound.IsPlaying());
        EXPECT_FALSE(sound.Opened());
        EXPECT_EQ(sound.Current(), nullptr);
    }
}

TEST_F(SoundPlaybackTest, SilenceRecordsRepeatInFull) {
    const auto silence = fixture.bank.Silence(1);
    // The silence lasts a second; a loop count of 1 gives two passes, so the end comes at 2 s of
    // the 3 s rendered.
    PlayOn(silence, S32(1));
    fixture.Render(3 * audio::kOutputRate);
    EXPECT_EQ(ends.frames, std::vector<std::uint64_t>{2 * audio::kOutputRate});
}

// Passes that yield no frame take no time. Counted ones all end at the frame
// they start (a zero-length silence repeated, a group of such records); endless
// ones play silence while time moves on, and Auto advance ends them. Nothing
// spins at one frame: each render below gets through its frames.
TEST(SoundLoopTest, PassesWithoutFramesEndOrFallSilentButTimeMoves) {
    struct Case {
        const char* name;
        std::function<std::uint32_t(tools::BankWriter&, std::uint32_t record)> item;
        std::int32_t loops;
        bool autoAdvance;
        std::vector<std::uint64_t> ends; // none: still playing, silent
    };
    const auto silence = [](tools::BankWriter& bank, std::uint32_t) { return bank.Silence(0); };
    const auto zeros = [](tools::BankWriter& bank) {
        return std::vector<std::uint32_t>{bank.Silence(0), bank.Silence(0), bank.Silence(0)};
    };
    // A wrapping group starts over by itself, so it goes on for ever even with a loop count of 0;
    // Auto advance is what ends it.
    const std::vector<Case> cases{
        {"empty silence repeated", silence, 1, false, {0}},
        {"empty silence repeated a million times", silence, 1000000, false, {0}},
        {"empty silence for ever", silence, -1, false, {}},
        {"empty silence for ever in Auto advance", silence, -1, true, {0}},
        {"sequential passes of empty records",
         [&](tools::BankWriter& bank, std::uint32_t) { return bank.Seq(zeros(bank)); },
         2,
         false,
         {0}},
        {"wrapping group of empty records",
         [&](tools::BankWriter& bank, std::uint32_t) { return bank.Seq(zeros(bank), 1); },
         0,
         false,
         {}},
        {"wrapping group of empty records in Auto advance",
         [&](tools::BankWriter& bank, std::uint32_t) { return bank.Seq(zeros(bank), 1); },
         0,
         true,
         {0}},
        {"random group of empty records for ever",
         [&](tools::BankWriter& bank, std::uint32_t) { return bank.Random(zeros(bank)); },
         -1,
         false,
         {}},
        {"multiple repeating an empty last member",
         [](tools::BankWriter& bank, std::uint32_t r) {
             // Record r gives 300 frames; the four passes of the empty member add none, so the end
             // stays at 300.
             return bank.Multiple({r, bank.Silence(0)});
         },
         3,
         false,
         {kLengths[0]}},
        {"an empty record beside one that sounds counts its passes",
         [](tools::BankWriter& bank, std::uint32_t r) {
             // Each pass takes 300 + 0 frames, so two passes end at 600. A pass with some frames
             // in it is not an empty one, and the loop count runs as usual.
             return bank.Seq({r, bank.Silence(0)});
         },
         1,
         false,
         {2 * kLengths[0]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PlaybackFixture playback;
        const auto r = AddRecords(playback);
        test::EndCounter counter;
        auto& sound = LoadedSound(playback, c.item(playback.bank, r[0]), c.loops, counter);
        AutoAdvance = c.autoAdvance;
        sound.Play();
        playback.Render(5000);
        EXPECT_EQ(audio::EngineTime(), 5000U);
        EXPECT_EQ(counter.frames, c.ends);
        EXPECT_EQ(sound.IsPlaying(), c.ends.empty());
        // counter is declared after playback and so destroyed before it; stopping here keeps an
        // endless sound from raising an end into it later.
        sound.Stop();
    }
}

TEST_F(SoundPlaybackTest, EndlessLoopPlaysUntilStopWhichRaisesNoEnd) {
    auto& sound = PlayOn(records[1], S32(-1));
    EXPECT_EQ(fixture.Render(10 * kLengths[1]), std::vector<std::int16_t>(10 * kLengths[1], 2000));
    EXPECT_TRUE(sound.IsPlaying());

    sound.Stop();
    EXPECT_EQ(fixture.Render(1000), std::vector<std::int16_t>(1000, 0));
    EXPECT_TRUE(ends.frames.empty());
    EXPECT_FALSE(sound.IsPlaying());
}

TEST_F(SoundPlaybackTest, StopFreesTheStreamAtOnceDespiteAFadeOut) {
    auto& sound = fixture.AddSound({.name = "faded",
                                    .soundId = 1,
                                    .projectId = 9,
                                    .values = {.fadeOut = F32(2.0F), .loopCount = S32(-1)}});
    sound.OnEnd.Bind(ends, &test::EndCounter::OnEnd);
    fixture.bank.Header(1, 9, records[0]);
    fixture.LoadBank();
    auto& record = dynamic_cast<TRSoundInfos&>(*fixture.Item(records[0]));
    sound.Play();
    fixture.Render(450);
    EXPECT_TRUE(record.FStreamOpen);

    sound.Stop();
    // Checked before anything more is rendered: the stream is closed and the channel is 0 right
    // after Stop, although the sound has a fade-out of 2 s.
    EXPECT_FALSE(record.FStreamOpen);
    EXPECT_EQ(record.FChannel, 0U);
    const auto stopped = test::AfterCutFade(fixture.Render(500));
    EXPECT_EQ(stopped, std::vector<std::int16_t>(stopped.size(), 0));
    EXPECT_TRUE(ends.frames.empty());

    // It plays again from the start.
    sound.Play();
    EXPECT_EQ(fixture.Render(300), std::vector<std::int16_t>(300, 1000));
}

TEST_F(SoundPlaybackTest, PauseAndResumeContinueInPlace) {
    // The values rise from 1 to 4000, so a frame skipped or played twice at the pause would show
    // in the comparison.
    std::vector<std::int16_t> ramp(4000);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<std::int16_t>(1 + i);
    }
    const auto rampRecord = fixture.Record(ramp);
    auto& sound = PlayOn(rampRecord, S32(0));

    auto heard = fixture.Render(1234);
    sound.Pause();
    const auto paused = fixture.Render(5000);
    sound.Resume();
    const auto rest = fixture.Render(4000);
    heard.insert(heard.end(), rest.begin(), rest.end());

    // AfterCutFade takes off the first kCutFadeFrames, during which the paused sound may still be
    // heard.
    EXPECT_EQ(test::AfterCutFade(paused),
              std::vector<std::int16_t>(5000 - audio::kCutFadeFrames, 0));
    // 1234 + 4000 = 5234 frames were collected; the last 1234 of them come after the ramp and are
    // silent.
    ramp.resize(5234, 0);
    EXPECT_EQ(heard, ramp);
    // The 5000 paused frames push the end from 4000 to 9000.
    EXPECT_EQ(ends.frames, std::vector<std::uint64_t>{4000 + 5000});

    sound.Resume(); // not playing: nothing
    EXPECT_EQ(fixture.Render(500), std::vector<std::int16_t>(500, 0));
}

TEST_F(SoundPlaybackTest, GainFollowsDrawnAndOuterLevelsAndFades) {
    const auto loud = fixture.Constant(40000, 16000);
    auto& sound = fixture.AddSound(
        {.name = "s",
         .soundId = 1,
         .projectId = 9,
         .values = {.volume = F32(-6.0F), .fadeIn = F32(0.1F), .loopCount = S32(0)}});
    fixture.bank.Header(1, 9, loud);
    fixture.LoadBank();
    // Adds to the sound's own -6, which gives -10 in total.
    sound.SetExtraLevel(-4.0F);
    sound.Play();
    const auto level = [](float l) {
        return static_cast<std::int16_t>(std::lround(16000.0F * LevelToGain(l)));
    };
    const auto fadeIn = fixture.Render(5000);
    EXPECT_EQ(fadeIn.front(), 0);
    // 0.1 s is 4410 frames. At frame 2205 the gain is half of the full one, so the fade is linear
    // in gain, not in level; the 5000 frames reach past its end.
    EXPECT_NEAR(fadeIn[2205], level(-10.0F) / 2.0, 2);
    EXPECT_EQ(fadeIn.back(), level(-10.0F));

    sound.SetVolume(0, -14.0F);
    EXPECT_EQ(fixture.Render(10).front(), level(-20.0F));

    // A slide under way is not disturbed by a call that yields the same gain.
    sound.SetVolume(1000, -4.0F);
    fixture.Render(22050);
    sound.SetVolume(0, -4.0F);
    const auto sliding = fixture.Render(1).front();
    EXPECT_GT(sliding, level(-20.0F) + 100);
    EXPECT_LT(sliding, level(-10.0F) - 100);
}

TEST_F(SoundPlaybackTest, WithoutALoopCountTheTreeOpensButNothingStarts) {
    auto& sound = PlayOn(records[0], std::nullopt);
    EXPECT_FALSE(sound.IsPlaying());
    // Opened and playing are separate states: the item's stream is open here, so silence alone
    // does not mean that the stream is free.
    EXPECT_TRUE(sound.Opened());
    EXPECT_TRUE(dynamic_cast<TRSoundInfos&>(*fixture.Item(records[0])).FStreamOpen);
    EXPECT_EQ(fixture.Render(1000), std::vector<std::int16_t>(1000, 0));
    EXPECT_TRUE(ends.frames.empty());
}

TEST_F(SoundPlaybackTest, DetachStopsForGoodAndRelinkingStopsTheOldItem) {
    auto& sound = PlayOn(records[0], S32(-1));
    auto* first = fixture.Item(records[0]);
    sound.SetSource(fixture.Item(records[1]));
    EXPECT_FALSE(first->FPlaying);
    EXPECT_FALSE(dynamic_cast<TRSoundInfos&>(*first).FStreamOpen);

    sound.Play();
    EXPECT_TRUE(sound.IsPlaying());
    // After Detach the sound has no item, so the Play that follows finds nothing to start.
    sound.Detach();
    sound.Play();
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_EQ(fixture.Render(1000), std::vector<std::int16_t>(1000, 0));
    EXPECT_TRUE(ends.frames.empty());
}

TEST_F(SoundPlaybackTest, UnboundSoundsIgnoreEveryCall) {
    // No header is written and no bank is loaded, so the sound has no item. SetVolume is ignored
    // with the rest: the extra level stays 0.
    auto& sound = fixture.AddSound(SoundOf(S32(0)));
    sound.SetVolume(0, -20.0F);
    EXPECT_EQ(sound.ExtraLevel(), 0.0F);
    sound.Play();
    sound.Pause();
    sound.Resume();
    sound.Stop();
    EXPECT_FALSE(sound.IsPlaying());
}

} // namespace
} // namespace vorlane

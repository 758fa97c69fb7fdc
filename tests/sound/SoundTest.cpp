/*
 * Checks how a sound is read from its byte stream and how its settings take part in the values
 * drawn for playing. ReadSound writes a recipe and loads the bytes back, so the location and
 * drawing tests start from a recipe. The current location is shared state that decides which
 * setting applies, so the fixture resets it after each test. Drawing also moves the shared random
 * generator on.
 */
#include "sound/Sound.h"
#include "audio/Random.h"
#include "sound/Location.h"
#include "tests/sound/ObjectStreamFixtures.h"
#include "tools/writers/ObjectStreamWriter.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

using test::StreamOf;
using tools::ByteWriter;
using tools::F32;
using tools::S32;

std::unique_ptr<TRSound> ReadSound(const tools::SoundRecipe& recipe) {
    ByteWriter out;
    tools::WriteSoundBody(out, recipe);
    auto stream = StreamOf(out);
    auto sound = std::make_unique<TRSound>();
    sound->LoadFromStream(stream);
    // Nothing left over means that reader and writer agree on the length of the body. It has to be
    // an EXPECT, as the fatal ASSERT macros need a function that returns void.
    EXPECT_EQ(stream.Remaining(), 0);
    return sound;
}

class SoundTest : public ::testing::Test {
protected:
    void TearDown() override { SetLocation({}); }
};

TEST_F(SoundTest, BodyFieldsFollowTheStreamOrder) {
    // Built field by field, so that the writer's own order is checked too.
    ByteWriter out;
    out.SizedString("name").U16(0x0102).U16(0x0304);
    const auto optionalS32 = [&](std::int32_t value) {
        // A present value is a flag byte of 1, a string left empty here, the name of its type and
        // the number; an absent one is a single 0 byte.
        out.U8(1).SizedString("");
        out.SizedString("snd::InitValueConst < ubiS32 >").I32(value);
    };
    optionalS32(1); // volume
    optionalS32(2); // fade-in
    out.U32(0xA);   // word A
    optionalS32(3); // fade-out
    out.U32(0xB);   // word B
    optionalS32(4); // value A
    optionalS32(5); // loop count
    out.U8(0);      // value B absent
    optionalS32(6); // value C
    out.U32(0xC);   // word C
    // The count of settings is 1. After the zero bytes come its world, zone and node, then its
    // values in the same order as the sound's own, with the volume, both fades and values A, B and
    // C absent.
    out.U32(1).Zeros(8);
    out.U8(6).U8(7).U16(0x0B0C);
    out.U8(0).U8(0).U32(0xA1).U8(0).U32(0xB1).U8(0);
    optionalS32(50);
    out.U8(0).U8(0).U32(0xC1);

    tools::SoundRecipe recipe{.name = "name", .soundId = 0x0102, .projectId = 0x0304};
    recipe.values = {.volume = S32(1),
                     .fadeIn = S32(2),
                     .wordA = 0xA,
                     .fadeOut = S32(3),
                     .wordB = 0xB,
                     .valueA = S32(4),
                     .loopCount = S32(5),
                     .valueC = S32(6),
                     .wordC = 0xC};
    recipe.settings = {
        {.world = 6,
         .zone = 7,
         .node = 0x0B0C,
         .values = {.wordA = 0xA1, .wordB = 0xB1, .loopCount = S32(50), .wordC = 0xC1}}};
    ByteWriter written;
    tools::WriteSoundBody(written, recipe);
    // The bytes built by hand settle the order for the writer and are then fed to the reader, so
    // the same mistake in both could not cancel out.
    EXPECT_EQ(written.Data(), out.Data());

    auto stream = StreamOf(out);
    TRSound sound;
    sound.LoadFromStream(stream);
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(sound.FName, "name");
    EXPECT_EQ(sound.FSoundId, 0x0102);
    EXPECT_EQ(sound.FProjectId, 0x0304);
    const std::pair<const TRSndInitValue*, int> values[] = {
        {sound.FVolume.get(), 1}, {sound.FFadeIn.get(), 2},    {sound.FFadeOut.get(), 3},
        {sound.FValueA.get(), 4}, {sound.FLoopCount.get(), 5}, {sound.FValueC.get(), 6}};
    for (const auto& [value, expected] : values) {
        EXPECT_EQ(IntegerValue(value), expected);
    }
    EXPECT_EQ(sound.FValueB, nullptr);
    EXPECT_EQ(sound.FWordA, 0xAU);
    EXPECT_EQ(sound.FWordB, 0xBU);
    EXPECT_EQ(sound.FWordC, 0xCU);
    ASSERT_EQ(sound.FSettings.size(), 1U);
    const auto& setting = *sound.FSettings[0];
    EXPECT_EQ(setting.Key(), (LocationKey{6, 7, 0x0B0C}));
    EXPECT_EQ(setting.FVolume, nullptr);
    EXPECT_EQ(IntegerValue(setting.FLoopCount.get()), 50);
    EXPECT_EQ(setting.FWordA, 0xA1U);
    EXPECT_EQ(setting.FWordB, 0xB1U);
    EXPECT_EQ(setting.FWordC, 0xC1U);
}

TEST_F(SoundTest, SettingsDecideWhereASoundMatches) {
    EXPECT_TRUE(ReadSound({.name = "any"})->MatchesLocation());

    const auto sound =
        ReadSound({.name = "one", .settings = {{.world = 6, .zone = 6, .node = 11}}});
    SetLocation({6, 6, 11});
    EXPECT_TRUE(sound->MatchesLocation());
    // The first three differ from the setting in one part: node, zone, then world. One such
    // difference is enough for no match.
    for (const LocationKey other :
         {LocationKey{6, 6, 12}, LocationKey{6, 7, 11}, LocationKey{7, 6, 11}, LocationKey{}}) {
        SetLocation(other);
        EXPECT_FALSE(sound->MatchesLocation());
        EXPECT_EQ(sound->EffectiveSetting(), nullptr);
    }
}

TEST_F(SoundTest, TheLastMatchingSettingWinsAndFallsBackToTheSound) {
    const auto sound = ReadSound({
        .name = "s",
        .values = {.volume = F32(-1), .fadeIn = F32(1), .fadeOut = F32(2), .loopCount = S32(3)},
        .settings = {{.world = 1, .values = {.volume = F32(-5), .fadeIn = F32(9)}},
                     {.world = 2, .values = {.volume = F32(-7)}},
                     {.world = 1, .values = {.loopCount = S32(-1)}}},
    });
    SetLocation({1, 0, 0});
    // Settings 0 and 2 both match world 1, and the later one is taken. It has just a loop count,
    // so the level and the fades come from the sound, and the first setting's fade-in of 9 is
    // passed over.
    EXPECT_EQ(sound->EffectiveSetting(), sound->FSettings[2].get());
    const auto drawn = sound->DrawPlayValues();
    EXPECT_EQ(drawn.level, -1.0F); // the sound's, not the first setting's -5
    EXPECT_EQ(drawn.fadeIn, 1.0F);
    EXPECT_EQ(drawn.fadeOut, 2.0F);
    EXPECT_EQ(drawn.loops, -1);

    SetLocation({2, 0, 0});
    EXPECT_EQ(sound->DrawPlayValues().level, -7.0F);
    EXPECT_EQ(sound->DrawPlayValues().loops, 3);

    SetLocation({3, 0, 0});
    const auto plain = sound->DrawPlayValues();
    EXPECT_EQ(plain.level, -1.0F);
    EXPECT_EQ(plain.loops, 3);

    const auto bare = ReadSound({.name = "bare"})->DrawPlayValues();
    EXPECT_EQ(bare.level, 0.0F);
    EXPECT_EQ(bare.loops, 0);
}

TEST_F(SoundTest, DrawingEvaluatesEveryPresentValueInOrder) {
    // Value A and an overridden value still draw, so that the generator moves on
    // exactly as many times as there are ranges to evaluate.
    const auto sound = ReadSound({
        .name = "r",
        .values = {.volume = tools::Range(0, 1), .valueA = tools::Range(0, 1)},
        .settings = {{.values = {.volume = tools::Range(10, 20)}}},
    });
    // The setting names no world, zone or node and the location is the default one, so it matches.
    // Its range is the third one drawn, after the sound's volume and value A.
    SeedRandom(3);
    RandomFraction();
    RandomFraction();
    const double third = RandomFraction();
    SeedRandom(3);
    // Range(10, 20) gives 10 + fraction x 10. The product is formed in long double and then
    // narrowed, so that the floats can be compared exactly.
    EXPECT_EQ(sound->DrawPlayValues().level,
              static_cast<float>(static_cast<long double>(third) * 10 + 10));
}

} // namespace
} // namespace vorlane

/*
 * Checks how initial values are stored as bytes, read back as objects and evaluated to a number,
 * and how a stream's leading tag is read. Most tests fill a ByteWriter from recipes or hand-laid
 * fields, wrap it with StreamOf, read it, then compare the object's class, its value and the
 * stream position. The position matters because values lie back to back, so a reader that stops a
 * byte off spoils whatever follows. Range values draw from the shared random generator, so the
 * test that uses it for random results seeds it first.
 */
#include "sound/InitValue.h"
#include "archive/FormatError.h"
#include "audio/Random.h"
#include "sound/StreamHeader.h"
#include "tests/sound/ObjectStreamFixtures.h"
#include "tools/writers/ObjectStreamWriter.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace vorlane {
namespace {

using test::StreamOf;
using tools::ByteWriter;

// Takes ints because std::byte has no implicit conversion from a number; the cast keeps only the
// low eight bits of each.
std::vector<std::byte> Hex(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<std::byte>(value));
    }
    return bytes;
}

TEST(InitValueTest, OptionalValueOfFortyThreeBytesIsAConstantOfMinusEleven) {
    ByteWriter expected;
    // 1 + 4 + 4 + 30 + 4 = 43 bytes: the 30 is the length of the class name after it. The last
    // four are -11.0 as a little-endian float, 0xC1300000.
    expected.U8(1).U32(0).U32(30).Text("snd::InitValueConst < ubiF32 >");
    expected.Bytes(Hex({0x00, 0x00, 0x30, 0xC1}));
    ASSERT_EQ(expected.Size(), 43U);

    ByteWriter written;
    tools::WriteOptionalValue(written, tools::F32(-11.0F));
    EXPECT_EQ(written.Data(), expected.Data());

    // Reads the hand-laid bytes, not the writer's output, so a mistake made alike in writer and
    // reader can't cancel out.
    auto stream = StreamOf(expected);
    const auto value = ReadOptionalValue(stream);
    const auto* constant = dynamic_cast<const TRSndInitValueConst_ubiF32*>(value.get());
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->FValue, -11.0F);
    EXPECT_EQ(stream.Position(), 43);
}

TEST(InitValueTest, AbsentOptionalValueIsOneByteAndALabelIsSkipped) {
    ByteWriter out;
    tools::WriteOptionalValue(out, std::nullopt);
    tools::WriteOptionalValue(out, tools::S32(9), "label");
    auto stream = StreamOf(out);
    EXPECT_EQ(ReadOptionalValue(stream), nullptr);
    EXPECT_EQ(stream.Position(), 1);
    EXPECT_EQ(IntegerValue(ReadOptionalValue(stream).get()), 9);
    // Nothing may remain: had the label been left unread, the value would come out wrong or bytes
    // would be left over.
    EXPECT_EQ(stream.Remaining(), 0);
}

// Each class name with a body of its own size, followed by a marker that shows
// the reader stopped exactly at the body's end.
struct DispatchCase {
    tools::InitValueRecipe written;
    const std::type_info& made;
    // Bytes after the class name, without the name or its 4-byte length. A sequence of one float
    // takes 50: 8 as when empty, 38 for the item with its own name, and 4 more for that item.
    std::size_t bodySize;
};

TEST(InitValueTest, ClassNameDecidesTheClassAndTheBodySize) {
    const DispatchCase cases[] = {
        {tools::F32(1.5F), typeid(TRSndInitValueConst_ubiF32), 4},
        {tools::S32(-3), typeid(TRSndInitValueConst_ubiS32), 4},
        {tools::Range(1.0F, 2.0F), typeid(TRSndInitValueRange_ubiF32), 8},
        {tools::SequenceOf({}), typeid(TRSndInitValueSequence_ubiF32), 8},
        {tools::SequenceOf({tools::F32(1.0F)}), typeid(TRSndInitValueSequence_ubiF32),
         4 + 4 + (4 + 30 + 4) + 4},
        {tools::Vector3(1, 2, 3), typeid(TRSndInitValueConst_ubiVector3), 12},
        {tools::Panning({1, 2, 3, 4, 5, 6}), typeid(TRSndVirtualPanning), 24},
        // Outside the table by spacing, by case, or entirely: a ubiS32 of 4 bytes.
        {tools::Foreign("snd::InitValueConst<ubiF32>", 7), typeid(TRSndInitValueConst_ubiS32), 4},
        {tools::Foreign("SND::InitValueConst < ubiF32 >", 7), typeid(TRSndInitValueConst_ubiS32),
         4},
        {tools::Foreign("snd::Something", 7), typeid(TRSndInitValueConst_ubiS32), 4},
    };
    for (const auto& c : cases) {
        ByteWriter out;
        tools::WriteInitValue(out, c.written);
        const auto size = out.Size();
        out.U32(0xDEADBEEF);
        auto stream = StreamOf(out);
        const auto value = ReadInitValue(stream);
        const auto nameSize = static_cast<std::int64_t>(size - c.bodySize);
        // On a dereferenced polymorphic object typeid gives the class actually made, so a derived
        // or sibling class doesn't pass.
        EXPECT_EQ(typeid(*value), c.made) << "case with " << size << " bytes";
        EXPECT_EQ(stream.Position(), nameSize + static_cast<std::int64_t>(c.bodySize));
        EXPECT_EQ(ReadU32(stream), 0xDEADBEEFU);
    }
}

TEST(InitValueTest, BodiesKeepTheirFields) {
    ByteWriter out;
    tools::WriteInitValue(out, tools::Foreign("snd::Other", -7));
    tools::WriteInitValue(out, tools::Panning({1, 2, 3, 4, 5, 6}));
    tools::WriteInitValue(
        out, tools::SequenceOf({tools::F32(1.0F), tools::SequenceOf({tools::S32(2)})}));
    auto stream = StreamOf(out);

    EXPECT_EQ(IntegerValue(ReadInitValue(stream).get()), -7);
    const auto panning = ReadInitValue(stream);
    // The reference form of dynamic_cast throws std::bad_cast on another class, which fails the
    // test instead of going through a null pointer.
    EXPECT_EQ(dynamic_cast<TRSndVirtualPanning&>(*panning).FValues,
              (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
    const auto sequence = ReadInitValue(stream);
    const auto& items = dynamic_cast<TRSndInitValueSequence_ubiF32&>(*sequence).FItems;
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(SingleValue(items[0].get()), 1.0F);
    const auto& nested = dynamic_cast<TRSndInitValueSequence_ubiF32&>(*items[1]).FItems;
    ASSERT_EQ(nested.size(), 1U);
    EXPECT_EQ(IntegerValue(nested[0].get()), 2);
}

// Neither function converts: an integer 5 gives 0.0 as a single, a float 5.0 gives 0 as an
// integer, and a sequence isn't unwrapped even when it holds one float. The range 2 to 2 gives 2
// whatever is drawn, so it needs no seed.
TEST(InitValueTest, EvaluationDependsOnTheExactClass) {
    struct Case {
        tools::InitValueRecipe written;
        float single;
        std::int32_t integer;
    };
    const Case cases[] = {
        {tools::F32(5.0F), 5.0F, 0},
        {tools::S32(5), 0.0F, 5},
        {tools::Range(2.0F, 2.0F), 2.0F, 0},
        {tools::Vector3(1, 2, 3), 0.0F, 0},
        {tools::SequenceOf({tools::F32(5.0F)}), 0.0F, 0},
        {tools::Panning({1, 2, 3, 4, 5, 6}), 0.0F, 0},
    };
    for (const auto& c : cases) {
        ByteWriter out;
        tools::WriteInitValue(out, c.written);
        auto stream = StreamOf(out);
        const auto value = ReadInitValue(stream);
        EXPECT_EQ(SingleValue(value.get()), c.single) << typeid(*value).name();
        EXPECT_EQ(IntegerValue(value.get()), c.integer) << typeid(*value).name();
    }
    EXPECT_EQ(SingleValue(nullptr), 0.0F);
    EXPECT_EQ(IntegerValue(nullptr), 0);
}

TEST(InitValueTest, RangesDrawAnewWithinTheirBoundsInEitherDirection) {
    TRSndInitValueRange_ubiF32 up;
    up.FMin = 0.0F;
    up.FMax = 1.0F;
    TRSndInitValueRange_ubiF32 down;
    down.FMin = 10.0F;
    // With the bounds swapped the draw runs downwards: a fraction of 0.25 gives 0.25 * -20 + 10 =
    // 5. The fraction can be 0 but not 1, so FMin can be reached and FMax can't, hence LE and GT
    // here against GE and LT for the other range.
    down.FMax = -10.0F;

    SeedRandom(42);
    const float first = SingleValue(&up);
    EXPECT_NE(SingleValue(&up), first);
    for (int i = 0; i < 1000; ++i) {
        const float x = SingleValue(&up);
        EXPECT_GE(x, 0.0F);
        EXPECT_LT(x, 1.0F);
        const float y = SingleValue(&down);
        EXPECT_LE(y, 10.0F);
        EXPECT_GT(y, -10.0F);
    }

    // r * (max - min) + min with r the generator's fraction.
    SeedRandom(7);
    const double r = RandomFraction();
    // Seeded again because RandomFraction has used up the first draw; SingleValue must now get the
    // same one. The exact comparison also expects the sum in double, narrowed to float last.
    SeedRandom(7);
    EXPECT_EQ(SingleValue(&down), static_cast<float>(r * -20.0 + 10.0));
}

TEST(InitValueTest, StreamHeaderNeedsTheExactTag) {
    ByteWriter good;
    good.Text("ubi/b0-l").U32(4);
    auto goodStream = StreamOf(good);
    EXPECT_EQ(ReadStreamHeader(goodStream), 4);
    EXPECT_EQ(goodStream.Position(), 12);

    ByteWriter capital;
    capital.Text("ubi/b0-L").U32(4);
    auto capitalStream = StreamOf(capital);
    EXPECT_EQ(ReadStreamHeader(capitalStream), -1);
    // A wrong tag is reported as -1, not thrown, with its 8 bytes consumed and the number after it
    // unread.
    EXPECT_EQ(capitalStream.Position(), 8);
}

TEST(InitValueTest, DamagedBodiesRaiseAtTheirOffset) {
    ByteWriter cut; // a range with only its minimum
    cut.SizedString(InitValueClass::RangeF32).F32(1.0F);
    auto cutStream = StreamOf(cut.Take(), "cut.snd");
    try {
        ReadInitValue(cutStream);
        // Reached only if nothing was thrown; without it a reader that accepted the cut body would
        // pass.
        FAIL() << "no error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.File(), "cut.snd");
        // Name length, name and minimum: 38 bytes, the place where the missing maximum would
        // begin.
        EXPECT_EQ(error.Offset(), 4 + 30 + 4);
    }

    ByteWriter huge; // a sequence claiming 4 billion items in a few bytes
    huge.SizedString(InitValueClass::SequenceF32).U32(0xFFFFFFFF).U32(0);
    auto hugeStream = StreamOf(huge);
    // Only FormatError passes, so reserving room for the claimed count and failing with
    // std::bad_alloc would not do.
    EXPECT_THROW(ReadInitValue(hugeStream), FormatError);

    ByteWriter deep; // sequences nested far beyond any real data
    for (int i = 0; i < 10000; ++i) {
        // Each level claims one item, which is the next sequence, and the innermost claims one
        // that never comes.
        deep.SizedString(InitValueClass::SequenceF32).U32(1).U32(0);
    }
    auto deepStream = StreamOf(deep);
    EXPECT_THROW(ReadInitValue(deepStream), FormatError);
}

} // namespace
} // namespace vorlane

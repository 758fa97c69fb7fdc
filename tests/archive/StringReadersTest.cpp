/*
 * Feeds hand-built bytes to two string readers and checks both the text they return and where they
 * leave the stream, since a wrong byte count would misplace the next read.
 */
#include "archive/StringReaders.h"
#include "archive/FormatError.h"
#include "archive/MemoryStream.h"
#include "tools/writers/ByteWriter.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

MemoryStream StreamOf(tools::ByteWriter& writer) {
    return MemoryStream(writer.Take(), "names.bin");
}

TEST(StringReadersTest, SizedStringEndsAtFirstNulButConsumesAllBytes) {
    tools::ByteWriter writer;
    // The second string stores a, b, NUL and c at offsets 8 to 11, so the reader returns two
    // characters but has to stop at 12, where the next length begins.
    writer.U32(0).U32(4).Text("ab").U8(0).Text("c").U32(3).Text("xyz").U8(9);
    auto stream = StreamOf(writer);
    EXPECT_EQ(ReadSizedString(stream), "");
    EXPECT_EQ(stream.Position(), 4);
    EXPECT_EQ(ReadSizedString(stream), "ab");
    EXPECT_EQ(stream.Position(), 12);
    EXPECT_EQ(ReadSizedString(stream), "xyz");
    EXPECT_EQ(ReadU8(stream), 9);
}

TEST(StringReadersTest, BadSizedStringLengthFailsAtTheLengthBeforeAllocating) {
    // The first two lengths are negative as signed 32-bit values, the third is the largest
    // positive one, and 6 is just one more than the 5 bytes present.
    for (const std::uint32_t length : {0x80000000U, 0xFFFFFFFFU, 0x7FFFFFFFU, 6U}) {
        tools::ByteWriter writer;
        writer.U8(1).U32(length).Text("abcde"); // 5 bytes where more are claimed
        auto stream = StreamOf(writer);
        ReadU8(stream);
        try {
            ReadSizedString(stream);
            FAIL() << "no error for length " << length;
        } catch (const FormatError& error) {
            EXPECT_EQ(error.File(), "names.bin");
            EXPECT_EQ(error.Offset(), 1) << length;
        }
    }
}

TEST(StringReadersTest, FixedNameKeepsAtMost71CharactersAndConsumes72Bytes) {
    tools::ByteWriter writer;
    // With no NUL among the 72 characters the last one is dropped but still consumed, or the next
    // name would start with it.
    writer.Text(std::string(72, 'n')).FixedName("bank").U8(5);
    auto stream = StreamOf(writer);
    EXPECT_EQ(ReadFixedName(stream), std::string(71, 'n'));
    EXPECT_EQ(ReadFixedName(stream), "bank");
    EXPECT_EQ(ReadU8(stream), 5);
    EXPECT_THROW(ReadFixedName(stream), FormatError);
}

} // namespace
} // namespace vorlane

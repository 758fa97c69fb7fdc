/*
 * Reads one 11-byte in-memory stream back whole, after a skip and through a window, with the
 * expected numbers resting on fields that start at offsets 0, 4, 6 and 10.
 */
#include "archive/EntryStream.h"
#include "archive/FormatError.h"
#include "archive/MemoryStream.h"
#include "tools/writers/ByteWriter.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

MemoryStream MakeStream() {
    tools::ByteWriter writer;
    writer.U32(0x11223344).U16(0xBEEF).F32(-11.0F).U8(7);
    return MemoryStream(writer.Take(), "fixture.bin");
}

TEST(StreamTest, TypedReadsAreLittleEndian) {
    auto stream = MakeStream();
    EXPECT_EQ(ReadU32(stream), 0x11223344U);
    EXPECT_EQ(ReadU16(stream), 0xBEEF);
    EXPECT_EQ(ReadF32(stream), -11.0F);
    EXPECT_EQ(ReadU8(stream), 7);
    EXPECT_EQ(stream.Remaining(), 0);
}

TEST(StreamTest, ShortReadNamesFileAndOffset) {
    auto stream = MakeStream();
    Skip(stream, 10);
    try {
        // One byte is left, so the four-byte read fails, and the error carries offset 10, where
        // the read began, not 11, where the bytes ran out.
        ReadU32(stream);
        FAIL() << "no error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.File(), "fixture.bin");
        EXPECT_EQ(error.Offset(), 10);
    }
}

TEST(StreamTest, EntryWindowNeverReadsPastItsEntryOrTheFile) {
    auto stream = MakeStream();
    // The window is cut to the 11 - 4 = 7 bytes that exist.
    EntryStream window(stream, 4, 1000); // claims more than the file holds
    EXPECT_EQ(window.Size(), 7);
    EXPECT_EQ(ReadU16(window), 0xBEEF);
    Skip(window, 4);
    EXPECT_EQ(ReadU8(window), 7);
    try {
        ReadU8(window);
        FAIL() << "no error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.Offset(), 11); // offset in the whole file
    }
    // A start past the end gives an empty window, not an error.
    EntryStream beyond(stream, 500, 10);
    EXPECT_EQ(beyond.Size(), 0);
}

} // namespace
} // namespace vorlane

/*
 * Reads sample data through helpers that present a stored record as a virtual file: the PCM helper
 * puts a 44-byte WAV header before the bytes, the OGG helper passes them on as they are. The
 * fixture holds the record's fields and its file, and the helpers work on those fields through
 * references, so helpers made from one fixture share a handle and a position. Store must come
 * before Open, which needs the file's path and size.
 */
#include "audio/SoundHelper.h"
#include "audio/ImaSoundHelper.h"
#include "tests/audio/SourceFixture.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

using test::SourceFixture;

// The step of 7 is odd, so values repeat only after 256 bytes (3, 10, 17 and so on, wrapping to 6
// at index 37). Data read from a slightly wrong offset therefore does not match.
std::vector<std::byte> Pattern(std::size_t size) {
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::byte>(i * 7 + 3);
    }
    return bytes;
}

std::string TextAt(std::span<const std::byte> bytes, std::size_t at) {
    return {reinterpret_cast<const char*>(bytes.data() + at), 4};
}

TEST(SoundHelperTest, PcmSeekZeroThenReadGivesTheHeaderThenTheStoredBytes) {
    struct Case {
        std::uint32_t channels, bits, blockAlign;
    };
    // blockAlign is channels times bits divided by 8: stereo at 16 bits gives 4 bytes a frame.
    for (const auto [channels, bits, blockAlign] :
         {Case{1, 16, 2}, Case{2, 16, 4}, Case{1, 8, 1}, Case{2, 8, 2}}) {
        SourceFixture fixture;
        fixture.FChannels = channels;
        fixture.FBitsPerSample = bits;
        const auto data = Pattern(200);
        fixture.Store(data);
        TRSoundHelper_PCM source(fixture.Refs());
        fixture.Open(source);

        ASSERT_TRUE(source.Seek(0));
        std::vector<std::byte> buffer(100);
        ASSERT_EQ(source.Read(buffer), 100U);
        const std::span<const std::byte> got(buffer);
        EXPECT_EQ(TextAt(got, 0), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 44 + 200 - 8 = 236.
        EXPECT_EQ(test::U32At(got, 4), 236U);
        EXPECT_EQ(TextAt(got, 8), "WAVE");
        EXPECT_EQ(TextAt(got, 12), "fmt ");
        EXPECT_EQ(test::U32At(got, 16), 16U);
        EXPECT_EQ(test::U16At(got, 20), 1U);
        EXPECT_EQ(test::U16At(got, 22), channels);
        EXPECT_EQ(test::U32At(got, 24), 22050U);
        EXPECT_EQ(test::U32At(got, 28), 22050U * blockAlign);
        EXPECT_EQ(test::U16At(got, 32), blockAlign);
        EXPECT_EQ(test::U16At(got, 34), bits);
        EXPECT_EQ(TextAt(got, 36), "data");
        EXPECT_EQ(test::U32At(got, 40), 200U);
        EXPECT_TRUE(std::equal(buffer.begin() + 44, buffer.end(), data.begin()));
        // The position counts header bytes too: this read delivered 44 of header and 56 of data.
        EXPECT_EQ(fixture.FPosition, 100U);
    }
}

TEST(SoundHelperTest, PcmReadsTheWholeVirtualFileInAnyRequestSizeAndSeeksIntoTheData) {
    SourceFixture fixture;
    const auto data = Pattern(300);
    fixture.Store(data);
    TRSoundHelper_PCM source(fixture.Refs());
    EXPECT_EQ(source.GetLength(), 344U);
    fixture.Open(source);

    // Requests of 7 bytes do not line up with the header: the seventh covers bytes 42 to 48, two
    // of header and five of data. The last one delivers a single byte, as 344 = 49 * 7 + 1.
    const auto all = test::ReadAll(source, 7);
    ASSERT_EQ(all.size(), 344U);
    EXPECT_TRUE(std::equal(all.begin() + 44, all.end(), data.begin()));

    ASSERT_TRUE(source.Seek(50));
    std::vector<std::byte> buffer(10);
    ASSERT_EQ(source.Read(buffer), 10U);
    // Virtual offset 50 is 44 bytes of header plus 6 of data.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin() + 6));
    ASSERT_TRUE(source.Seek(20)); // back into the header
    ASSERT_EQ(source.Read(buffer), 10U);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), all.begin() + 20));
}

TEST(SoundHelperTest, DataRunningPastItsFileDeliversWhatExistsAndEnds) {
    const auto data = Pattern(120);
    // The file ends with the data, and the entry ends before the file does.
    for (const std::int64_t entrySize :
         {std::int64_t{-1}, std::int64_t{SourceFixture::kLead} + 80}) {
        SourceFixture fixture;
        fixture.Store(data, 0);
        // Set after Store, which writes the true size of 120 here. The field now promises far more
        // than the file holds.
        fixture.FDataSize = 5000;
        TRSoundHelper_PCM pcm(fixture.Refs());
        fixture.Open(pcm, entrySize);
        // An entry of 180 bytes less the 100 of filler before the data leaves 80.
        const auto expected = entrySize < 0 ? 120U : 80U;
        const auto all = test::ReadAll(pcm, 64);
        ASSERT_EQ(all.size(), 44 + expected);
        EXPECT_TRUE(std::equal(all.begin() + 44, all.end(), data.begin()));

        TRSoundHelper_OGG ogg(fixture.Refs());
        // The PCM pass used up the shared handle and position, so the OGG helper needs a new
        // handle and position 0.
        fixture.Open(ogg, entrySize);
        EXPECT_EQ(test::ReadAll(ogg, 64).size(), expected);
    }
}

TEST(SoundHelperTest, OggIsTheStoredBytesUnchanged) {
    SourceFixture fixture;
    const auto data = Pattern(150);
    fixture.Store(data);
    TRSoundHelper_OGG source(fixture.Refs());
    EXPECT_EQ(source.GetLength(), 150U);
    fixture.Open(source);
    EXPECT_EQ(test::ReadAll(source, 13), data);
    ASSERT_TRUE(source.Seek(140));
    std::vector<std::byte> buffer(64);
    ASSERT_EQ(source.Read(buffer), 10U);
    EXPECT_EQ(buffer[0], data[140]);
}

TEST(SoundHelperTest, SourcesWithoutAFileRefuseToSeekAndDeliverNoStoredBytes) {
    SourceFixture fixture;
    // Store without Open leaves the fixture's file handle null.
    fixture.Store(Pattern(100));
    TRSoundHelper_PCM pcm(fixture.Refs());
    TRSoundHelper_OGG ogg(fixture.Refs());
    TRSoundHelper_SS0 ss0(fixture.Refs());
    TRSoundHelper_IMA ima(fixture.Refs());
    std::vector<std::byte> buffer(200);
    for (TRSoundHelper* source : std::initializer_list<TRSoundHelper*>{&pcm, &ogg, &ss0, &ima}) {
        // The four helpers share this field, and a header delivered by one may have moved it.
        fixture.FPosition = 0;
        EXPECT_FALSE(source->Seek(0));
        const auto got = source->Read(buffer);
        EXPECT_TRUE(got == 0 || got == 44 || got == 64) << got; // header bytes at most
    }
}

TEST(SoundHelperTest, FileCallbacksServeTheSourceAndCloseItsHandle) {
    SourceFixture fixture;
    const auto data = Pattern(100);
    fixture.Store(data);
    TRSoundHelper_OGG ogg(fixture.Refs());
    fixture.Open(ogg);
    void* user = &ogg;

    EXPECT_EQ(FileProcs.length(user), 100U);
    EXPECT_TRUE(FileProcs.seek((std::uint64_t{1} << 32U) + 4, user)); // the low 32 bits count
    EXPECT_EQ(fixture.FPosition, 4U);
    std::array<std::byte, 8> buffer{};
    EXPECT_EQ(FileProcs.read(buffer.data(), 8, user), 8U);
    EXPECT_EQ(buffer[0], data[4]);
    FileProcs.close(user);
    // close releases the handle through the helper's reference to the fixture's field, which is
    // why the next seek fails.
    EXPECT_EQ(fixture.FFileHandle, nullptr);
    EXPECT_FALSE(FileProcs.seek(0, user));

    TRSoundHelper_SS0 ss0(fixture.Refs());
    // The handle is gone after close, so the second helper needs its own Open.
    fixture.Open(ss0);
    EXPECT_EQ(FileProcs.length(&ss0), 100U);
    EXPECT_TRUE(FileProcs.seek(0, &ss0));
    EXPECT_EQ(FileProcs.read(buffer.data(), 8, &ss0), 0U); // encoding 2 cannot be played
}

} // namespace
} // namespace vorlane

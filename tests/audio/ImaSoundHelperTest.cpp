/*
 * Checks the sound helper that presents stored IMA ADPCM data as a 16-bit WAV file. Its output is
 * a 44-byte header, a prefix of 20 bytes per channel copied from the stored data, and then four
 * bytes for each code byte. The tests put encoded sine waves into a fixture, open the source and
 * call ReadPreamble before reading. Samples are compared with a separate reference decoder, and
 * lengths, short requests, seeks and bad records with worked values.
 */
#include "audio/ImaSoundHelper.h"
#include "tests/audio/ImaReference.h"
#include "tests/audio/SourceFixture.h"
#include "tools/writers/ImaAdpcmEncoder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorlane {
namespace {

using test::SourceFixture;

// The amplitude of 20000 stays within 16 bits. The period counts array elements, so with two
// interleaved channels each channel takes every second point of the wave.
std::vector<std::int16_t> Sine(std::size_t count, double period) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(
            20000 * std::sin(6.283185307 * static_cast<double>(i) / period));
    }
    return samples;
}

TEST(ImaSoundHelperTest, DecodeNibbleFollowsTheReferenceStepWithClamping) {
    struct Case {
        std::int16_t predictor;
        std::uint8_t index, code;
        std::int32_t predictorAfter, indexAfter;
    };
    // The sample is made with the old step, and only then does the index move: code 7 adds 8 and
    // code 0 takes off 1, held to the range 0 to 88. FStep must already match the new index.
    for (const auto& c : {
             Case{0, 0, 7, 11, 8},            // 0 + 7 + 3 + 1
             Case{0, 0, 0, 0, 0},             // 7 >> 3 is 0; the index stays at 0
             Case{100, 10, 8, 98, 9},         // step 16: -(16 >> 3)
             Case{32760, 88, 7, 32767, 88},   // held at the top, index at 88
             Case{-32760, 88, 15, -32768, 88} // held at the bottom
         }) {
        ImaChannel channel;
        channel.Reset(c.predictor, c.index);
        EXPECT_EQ(channel.DecodeNibble(c.code), c.predictorAfter);
        EXPECT_EQ(channel.FPredictor, c.predictorAfter);
        EXPECT_EQ(channel.FStepIndex, c.indexAfter);
        EXPECT_EQ(channel.FStep, kImaStepTable[static_cast<std::size_t>(c.indexAfter)]);
    }
}

TEST(ImaSoundHelperTest, LengthCountsFourBytesPerCodeByteAfterThePrefix) {
    struct Case {
        std::uint32_t channels, dataSize, length;
    };
    // For mono with 1000 bytes, 44 + 20 + 4 * (1000 - 48) = 3872. The last two cases hold less
    // data than FSkip, where the code byte count must become 0 and not wrap around as an unsigned
    // value.
    for (const auto [channels, dataSize, length] :
         {Case{1, 1000, 3872}, Case{2, 1000, 3812}, Case{1, 10, 64}, Case{2, 0, 84}}) {
        SourceFixture fixture;
        fixture.FChannels = channels;
        fixture.FDataSize = dataSize;
        TRSoundHelper_IMA source(fixture.Refs());
        EXPECT_EQ(source.FSkip, channels == 1 ? 48U : 68U);
        EXPECT_EQ(source.GetLength(), length) << channels << " " << dataSize;
    }
}

TEST(ImaSoundHelperTest, DecodesStoredDataLikeTheReferenceInAnyRequestSize) {
    for (const std::uint32_t channels : {1U, 2U}) {
        const auto input = Sine(channels == 1 ? 2001 : 1200, 37.0);
        const auto stored = tools::EncodeImaAdpcm(input, channels);
        const auto reference = test::ReferenceDecode(stored, channels);
        // 6 and 333 are no multiples of the four bytes made from one code byte, 4 is the smallest
        // request that yields a sample, and 65536 exceeds the whole output.
        for (const std::size_t chunk : {4U, 6U, 333U, 65536U}) {
            SourceFixture fixture;
            fixture.FChannels = channels;
            fixture.FBitsPerSample = 4; // the header says 16 bits whatever is stored
            fixture.Store(stored);
            TRSoundHelper_IMA source(fixture.Refs());
            fixture.Open(source);
            ASSERT_TRUE(source.ReadPreamble());

            const auto all = test::ReadAll(source, chunk);
            const auto prefix = 20 * channels;
            ASSERT_EQ(all.size(), source.GetLength());
            // Offsets 34 and 40 of the WAV header hold the bits per sample and the data size,
            // which leaves out the header itself.
            EXPECT_EQ(test::U16At(all, 34), 16U);
            EXPECT_EQ(test::U32At(all, 40), all.size() - 44);
            EXPECT_TRUE(
                std::equal(all.begin() + 44, all.begin() + 44 + prefix, stored.begin() + 28));
            for (std::size_t i = 0; i < reference.size(); ++i) {
                const auto got = static_cast<std::int16_t>(test::U16At(all, 44 + prefix + 2 * i));
                ASSERT_EQ(got, reference[i]) << "sample " << i << ", chunk " << chunk;
            }
            // The encoder used for fixtures tracks the input closely.
            for (std::size_t i = 20; i < input.size(); i += 97) {
                EXPECT_NEAR(reference[i - 10 * channels], input[i], 1500) << i;
            }
        }
    }
}

TEST(ImaSoundHelperTest, RequestsOfFewerThanFourBytesPastThePrefixGetNoSamples) {
    SourceFixture fixture;
    fixture.Store(tools::EncodeImaAdpcm(Sine(200, 20.0), 1));
    TRSoundHelper_IMA source(fixture.Refs());
    fixture.Open(source);
    ASSERT_TRUE(source.ReadPreamble());
    std::vector<std::byte> buffer(67, std::byte{0x55});
    EXPECT_EQ(source.Read(buffer), 64U); // header and prefix only
    EXPECT_EQ(buffer[66], std::byte{0}); // the whole request is zeroed
    // Three bytes cannot hold the two samples of a code byte, so a result of 0 does not mean that
    // the data has ended, as the next read shows.
    EXPECT_EQ(source.Read(std::span(buffer).first(3)), 0U);
    EXPECT_EQ(source.Read(std::span(buffer).first(4)), 4U);
}

TEST(ImaSoundHelperTest, SeeksLandOnTheSameSamplesAsReadingThrough) {
    SourceFixture fixture;
    fixture.FChannels = 2;
    fixture.Store(tools::EncodeImaAdpcm(Sine(3000, 51.0), 2));
    TRSoundHelper_IMA source(fixture.Refs());
    fixture.Open(source);
    ASSERT_TRUE(source.ReadPreamble());
    const auto all = test::ReadAll(source, 4096);

    std::vector<std::byte> buffer(400);
    // Each sample builds on the one before, so a seek also has to bring the decoder state to the
    // right place. The offsets go back as well as forward, 4084 to 484 for one, to expose state
    // left over from the last read. From 30, 54 bytes of header and prefix are followed by 344 of
    // the 346 still wanted, which makes 398.
    for (const std::uint32_t offset : {2000U, 84U + 4000U, 84U + 400U, 0U, 30U, 84U + 5000U}) {
        ASSERT_TRUE(source.Seek(offset));
        const auto got = source.Read(buffer); // whole code bytes only: 398 from 30
        ASSERT_GE(got, std::min<std::size_t>(398, all.size() - offset));
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, all.begin() + offset))
            << offset;
    }
}

TEST(ImaSoundHelperTest, RecordsThatCannotBeDecodedAreRefused) {
    struct Case {
        const char* what;
        std::uint32_t channels;
        std::size_t patchAt;
        std::uint8_t patch;
        std::size_t keep; // stored bytes kept
        bool accepted;
    };
    const auto mono = tools::EncodeImaAdpcm(Sine(100, 20.0), 1);
    // The step table ends at index 88, so 89 is the first value refused. Mono codes start at byte
    // 48, and keeping 40 bytes leaves none.
    for (const auto& c : {Case{"mono, step index 89", 1, 18, 89, 999, false},
                          Case{"stereo, second step index 200", 2, 22, 200, 999, false},
                          Case{"mono, unused second step index 200", 1, 22, 200, 999, true},
                          Case{"three channels", 3, 0, 0, 999, false},
                          Case{"data ends in the prefix", 1, 0, 0, 40, false}}) {
        auto stored = mono;
        stored[c.patchAt] = static_cast<std::byte>(c.patch);
        // The minimum makes 999 mean "keep everything"; resizing to it directly would pad the data
        // with zero bytes.
        stored.resize(std::min(stored.size(), c.keep));
        SourceFixture fixture;
        fixture.FChannels = c.channels;
        fixture.Store(stored, 0);
        TRSoundHelper_IMA source(fixture.Refs());
        fixture.Open(source);
        EXPECT_EQ(source.ReadPreamble(), c.accepted) << c.what;
    }
}

TEST(ImaSoundHelperTest, CodesPastTheEndOfTheFileAreNotDelivered) {
    SourceFixture fixture;
    const auto stored = tools::EncodeImaAdpcm(Sine(400, 20.0), 1);
    fixture.Store(stored, 0);
    // Claims 1000 bytes more than the file holds. GetLength counts from this size, so reading ends
    // before the length it states.
    fixture.FDataSize = static_cast<std::uint32_t>(stored.size()) + 1000;
    TRSoundHelper_IMA source(fixture.Refs());
    fixture.Open(source);
    ASSERT_TRUE(source.ReadPreamble());
    EXPECT_EQ(test::ReadAll(source, 1000).size(), 64 + 4 * (stored.size() - 48));
}

} // namespace
} // namespace vorlane

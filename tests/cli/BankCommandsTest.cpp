/*
 * Runs the bank and decode commands on a bank built in memory and stored in an archive. SetUp
 * gives that bank one item of each sort the tests need, and the tests address them by index, so
 * the order of the writer's calls matters. The bank command is checked through fragments of its
 * JSON. The decode command is checked by reading the WAV file back and comparing its length and
 * samples with the source.
 */
#include "cli/Command.h"
#include "tests/support/CliRun.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/BankWriter.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vorlane::cli {
namespace {

using test::RunCli;

bool Has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

class BankCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Distinct values with changing signs make a swapped, lost or repeated sample show up.
        samples = {100, -200, 300, -400, 500, -600, 700};
        tools::BankWriter bank(tools::BankWriter::kVersionLayoutA);
        bank.Header(12, 3, 2);
        // Items are numbered in the order they are written: 0 the sample, 1 the silence, 2 the
        // random group over both, 3 the record in a stream file, 4 the item of an unknown kind.
        // The header above refers to item 2.
        bank.Sample({.name = "hit", .sampleRate = 44100}, tools::Pcm16Bytes(samples));
        bank.Silence(1);
        bank.Random({0, 1});
        // The size of 9 is the length of "ogg bytes". The name differs in case from the archive's
        // far.ss0, and the bank command must still find that file.
        bank.SampleRecord({.name = "far.SS0", .encoding = 4, .dataSize = 9, .dataOffset = 2});
        bank.RawItem(99);
        tools::ArchiveWriter writer;
        writer.AddFile("data/far.ss0", "ogg bytes").AddFile("data/b.sb0", bank.Build());
        archive = temp.Write("sound.vlb", writer.Build());
    }

    test::TempFolder temp;
    std::string archive;
    std::vector<std::int16_t> samples;
};

TEST_F(BankCommandsTest, BankPrintsLayoutHeadersItemsMembersAndDataLocations) {
    const auto result = RunCli({"bank", archive, "/sound/data/b.sb0"});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto& json = result.out;
    // dataSize 14 is seven 16-bit samples. The item of kind 99 is listed with a null class instead
    // of being dropped.
    for (const auto* part :
         {R"("layout": "A")", R"("soundId": 12)", R"("itemIndex": 2)", R"("class": "TRSoundInfos")",
          R"("location": "bank")", R"("dataSize": 14)", R"("class": "TRSoundInfosNULL")",
          R"("duration": 1)", R"("class": "TRSoundGroupRandom")", R"("location": "stream file")",
          R"("name": "far.ss0")", R"("kind": 99)", R"("class": null)"}) {
        EXPECT_TRUE(Has(json, part)) << part << "\n" << json;
    }
    EXPECT_TRUE(Has(json, "\"members\": [\n        0,\n        1\n      ]")) << json;
}

TEST_F(BankCommandsTest, DecodeWritesTheRecordAsItPlays) {
    const auto out = temp.Path("hit.wav");
    const auto result = RunCli({"decode", archive, "/sound/data/b.sb0", "0", out});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(Has(result.out, "7 frames")) << result.out;

    std::ifstream file(out, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    // Output frames are stereo at 16 bits, 4 bytes each, after a 44-byte header: 44 + 4 * 7 = 72
    // bytes.
    ASSERT_EQ(bytes.size(), 44U + 4 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int16_t left = 0;
        std::int16_t right = 0;
        std::memcpy(&left, bytes.data() + 44 + 4 * i, 2);
        // The right channel starts 2 bytes after the left. The mono record must sound equally on
        // both.
        std::memcpy(&right, bytes.data() + 46 + 4 * i, 2);
        EXPECT_EQ(left, samples[i]);
        EXPECT_EQ(right, samples[i]);
    }

    const auto silence = RunCli({"decode", archive, "/sound/data/b.sb0", "1", out});
    // A silence of duration 1 lasts one second at 44100 frames a second.
    EXPECT_TRUE(Has(silence.out, "44100 frames")) << silence.out << silence.err;
}

// A resampled record plays late by its resampler's look-ahead and sounds its
// last frames after its end: the file still holds it from its first frame to its last.
TEST(DecodeCommand, AResampledRecordIsWrittenFromItsFirstFrameToItsLast) {
    test::TempFolder temp;
    const std::vector<std::int16_t> level(2205, 8000); // 0.1 s at 22.05 kHz
    tools::BankWriter bank(tools::BankWriter::kVersionLayoutA);
    bank.Header(12, 1, 0);
    bank.Sample({.name = "level", .sampleRate = 22050}, tools::Pcm16Bytes(level));
    tools::ArchiveWriter writer;
    writer.AddFile("data/r.sb0", bank.Build());
    const auto archive = temp.Write("sound.vlb", writer.Build());
    const auto out = temp.Path("level.wav");

    const auto result = RunCli({"decode", archive, "/sound/data/r.sb0", "0", out});
    ASSERT_EQ(result.code, 0) << result.err;
    // 2205 frames at 22050 Hz become 4410 at 44100 Hz, with no extra frames for the resampler's
    // delay.
    EXPECT_TRUE(Has(result.out, "4410 frames")) << result.out;
    std::ifstream file(out, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(bytes.size(), 44U + 4 * 4410);
    const auto left = [&](std::size_t frame) {
        std::int16_t value = 0;
        std::memcpy(&value, bytes.data() + 44 + 4 * frame, 2);
        return value;
    };
    // Sound from the first frame on, and the end's ring mirrors the start's: the
    // output frame of the last input frame is 4408.
    EXPECT_GT(left(0), 7000);
    for (std::size_t i = 0; i < 16; ++i) {
        // The last input frame is number 2204, which lands on output frame 4408. Frame 0 is thus
        // compared with 4408, and frame 15 with 4393.
        EXPECT_NEAR(left(i), left(4408 - i), 50) << "frame " << i;
    }
    // Halfway through, the edges no longer have an effect and the constant level must come through
    // unchanged.
    EXPECT_NEAR(left(2205), 8000, 10);
}

TEST_F(BankCommandsTest, BadRequestsAreOneLineErrors) {
    const auto out = temp.Path("x.wav");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // Items 2, 3 and 4 fail for different reasons: a group is not a sample, the stream record
    // cannot be decoded, and the unknown kind does not count as an item. Code 2 marks a wrong
    // command line, code 1 a request that failed.
    for (const auto& c : std::initializer_list<Case>{
             {{"bank", archive, "/sound/data/none.sb0"}, 1, "no entry /sound/data/none.sb0"},
             {{"bank", archive, "/sound/data/far.ss0"}, 1, "offset"}, // not a bank
             {{"decode", archive, "/sound/data/b.sb0", "2", out}, 1, "not a sample or silence"},
             {{"decode", archive, "/sound/data/b.sb0", "3", out}, 1, "cannot be played"},
             {{"decode", archive, "/sound/data/b.sb0", "4", out}, 1, "no item 4"},
             {{"decode", archive, "/sound/data/b.sb0", "x", out}, 2, "INDEX"},
             {{"bank", archive}, 2, "expected"}}) {
        const auto result = RunCli(c.args);
        EXPECT_EQ(result.code, c.code) << c.message;
        EXPECT_TRUE(Has(result.err, c.message)) << result.err;
        // Errors in the command line take a second line; the others take one.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), c.code == 2 ? 2 : 1)
            << result.err;
    }
}

} // namespace
} // namespace vorlane::cli

/*
 * Builds small sound banks in an archive, loads them and plays their records through an offline
 * output, checking the rendered samples and the frames where playback ends. A test fills a
 * BankWriter, Load writes it and reads it back, and Item picks a record, which must be opened, or
 * for silence restarted, before Play can use its channel. Play renders a given number of frames
 * while the sync log collects ends in engine time, and EndFrames turns these into frames since
 * that Play. The cases cover opening and closing, stored encodings, unplayable or cut data, timed
 * silence and group volume.
 */
#include "audio/SoundGroup.h"
#include "audio/SoundGroupFile.h"
#include "audio/SoundInfos.h"
#include "tests/audio/BankFixture.h"
#include "tests/audio/ImaReference.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/ImaAdpcmEncoder.h"
#include "tools/writers/OggVorbisEncoder.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace vorlane {
namespace {

using test::OfflineOutput;
using test::SyncLog;
using tools::BankSample;
using tools::BankWriter;

// Mono PCM at the output's own rate, so rendered samples and end frames can be compared one for
// one with the stored ones.
const BankSample kPcm{.name = "pcm", .encoding = 1, .sampleRate = 44100};

std::vector<std::int16_t> Constant(std::size_t frames, std::int16_t value) {
    return std::vector<std::int16_t>(frames, value);
}

std::vector<std::int16_t> Joined(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Members are destroyed in reverse order, so the bank goes before the fixture it was loaded
// through, and the output goes last.
class SampleStreamTest : public ::testing::Test {
protected:
    // Gives null when the item is of another type; an index past the end throws.
    template <typename T> T* Item(std::size_t index) {
        return dynamic_cast<T*>(bank->FItems.at(index).get());
    }
    void Load(const BankWriter& writer) {
        fixture.Write(writer);
        bank = fixture.Load();
    }
    // Plays the record from its start and renders `frames`; the left side.
    std::vector<std::int16_t> Play(TRBaseSoundInfos& record, std::size_t frames) {
        EXPECT_NE(audio::ChannelSetSync(record.FChannel, audio::kSyncEnd, 0, SyncLog::Proc, &ends),
                  0U);
        // Taken before the channel starts, since engine time keeps running from one Play to the
        // next.
        start = audio::EngineTime();
        EXPECT_TRUE(audio::ChannelPlay(record.FChannel, true));
        return test::Side(OfflineOutput::Render(frames), 0);
    }
    // Frames from the start of the last Play to each end sync.
    std::vector<std::uint64_t> EndFrames() const {
        // The log is not cleared by Play, and the subtraction is unsigned, so an end logged before
        // the latest start wraps to a huge number. Tests that play several records clear the log
        // in between.
        std::vector<std::uint64_t> frames;
        for (const auto frame : ends.frames) {
            frames.push_back(frame - start);
        }
        return frames;
    }

    OfflineOutput output;
    test::BankFixture fixture;
    std::unique_ptr<TRSoundGroupFile> bank;
    SyncLog ends;
    std::uint64_t start = 0;
};

TEST_F(SampleStreamTest, OpenStreamMakesOneStreamAndCloseStreamFreesItAndItsFile) {
    BankWriter writer;
    writer.Sample(kPcm, tools::Pcm16Bytes(test::Ramp(100)));
    writer.Sample(kPcm, tools::Pcm16Bytes(test::Ramp(100)));
    Load(writer);
    auto* record = Item<TRSoundInfos>(0);

    record->OpenStream();
    ASSERT_TRUE(record->FStreamOpen);
    // Kept because CloseStream sets FChannel to 0, and the old handle is needed below to show that
    // the stream itself is gone.
    const auto channel = record->FChannel;
    EXPECT_NE(channel, 0U);
    EXPECT_NE(record->FFileHandle, nullptr);
    // Opening an open record must keep its stream rather than make a second one.
    record->OpenStream();
    EXPECT_EQ(record->FChannel, channel);

    record->CloseStream();
    EXPECT_FALSE(record->FStreamOpen);
    EXPECT_EQ(record->FChannel, 0U);
    EXPECT_EQ(record->FFileHandle, nullptr); // closed by the close callback
    EXPECT_FALSE(audio::ChannelPlay(channel, true));
    // Closing twice, or closing a record that was never opened, must do no harm.
    record->CloseStream();

    auto* never = Item<TRSoundInfos>(1);
    never->CloseStream();
    EXPECT_FALSE(never->FStreamOpen);
    never->OpenStream(); // and it opens after all
    EXPECT_TRUE(never->FStreamOpen);
}

TEST_F(SampleStreamTest, EachEncodingPlaysItsStoredSamples) {
    const auto ramp = test::Ramp(3000);
    std::vector<float> sine(5000);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = 0.3F * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
    }
    const auto ima = tools::EncodeImaAdpcm(ramp, 1);
    auto oggFile = tools::EncodeOggVorbis(sine, 1, 44100);
    // Read before the move below takes the buffer away; the record has to state the size of data
    // that lies outside the bank.
    const auto oggSize = static_cast<std::uint32_t>(oggFile.size());
    fixture.files.AddFile("data/tune.ss0", std::move(oggFile));
    BankWriter writer;
    writer.Sample(kPcm, tools::Pcm16Bytes(ramp));
    writer.Sample({.name = "ima", .encoding = 3, .sampleRate = 44100}, ima);
    writer.SampleRecord(
        {.name = "tune.SS0", .encoding = 4, .sampleRate = 44100, .dataSize = oggSize});
    Load(writer);

    auto* pcm = Item<TRSoundInfos>(0);
    pcm->OpenStream();
    ASSERT_TRUE(pcm->FStreamOpen);
    EXPECT_EQ(Play(*pcm, 3500), Joined({ramp, Constant(500, 0)}));
    EXPECT_EQ(EndFrames(), std::vector<std::uint64_t>{3000});

    auto* imaRecord = Item<TRSoundInfos>(1);
    imaRecord->OpenStream();
    ASSERT_TRUE(imaRecord->FStreamOpen);
    const auto decoded = test::ReferenceDecode(ima, 1);
    ends.frames.clear();
    const auto played = Play(*imaRecord, 3500);
    const std::vector<std::int16_t> prefix(ramp.begin(), ramp.begin() + 10);
    // The first ten samples of the ramp come out unchanged ahead of the decoded ones, so the pass
    // ends at 10 plus the decoded count.
    EXPECT_EQ(played, Joined({prefix, decoded, Constant(3500 - 10 - decoded.size(), 0)}));
    EXPECT_EQ(EndFrames(), std::vector<std::uint64_t>{10 + decoded.size()});

    auto* ogg = Item<TRSoundInfos>(2);
    ogg->OpenStream();
    ASSERT_TRUE(ogg->FStreamOpen);
    ends.frames.clear();
    const auto heard = Play(*ogg, 6000);
    EXPECT_EQ(EndFrames(), std::vector<std::uint64_t>{5000});
    // Vorbis is lossy, so the level is only compared roughly: sine[1000] is 0.3 * sin(50), about
    // -0.079, which is about -2579 in 16 bits.
    EXPECT_NEAR(heard[1000], 32768 * sine[1000], 600);
}

// Each record has one reason of its own to fail: data that cannot be found, an encoding with no
// decoder, a bad step index, three channels or 12-bit samples. A failed open must leave no channel
// behind.
TEST_F(SampleStreamTest, RecordsWithoutPlayableDataStayClosed) {
    auto badStep = tools::EncodeImaAdpcm(test::Ramp(100), 1);
    // IMA ADPCM step indexes run from 0 to 88, so 89 is the first one outside the table.
    badStep[18] = std::byte{89};
    BankWriter writer;
    writer.SampleRecord({.name = "none.LS0", .dataSize = 100});
    writer.SampleRecord({.name = "absent.SS0", .dataSize = 100});
    writer.Sample({.name = "unknown", .encoding = 5}, tools::Pcm16Bytes(test::Ramp(100)));
    writer.Sample({.name = "enc2", .encoding = 2}, tools::Pcm16Bytes(test::Ramp(100)));
    writer.Sample({.name = "step", .encoding = 3}, badStep);
    writer.Sample({.name = "three", .encoding = 3, .channels = 3},
                  tools::EncodeImaAdpcm(test::Ramp(100), 1));
    writer.Sample({.name = "12bit", .encoding = 1, .bitsPerSample = 12},
                  tools::Pcm16Bytes(test::Ramp(100)));
    Load(writer);
    for (std::size_t i = 0; i < bank->FItems.size(); ++i) {
        auto* record = Item<TRSoundInfos>(i);
        record->OpenStream();
        EXPECT_FALSE(record->FStreamOpen) << record->FName;
        EXPECT_EQ(record->FChannel, 0U) << record->FName;
    }
}

TEST_F(SampleStreamTest, AnArchiveThatCannotBeOpenedAgainLeavesTheRecordClosed) {
    BankWriter writer;
    writer.Sample(kPcm, tools::Pcm16Bytes(test::Ramp(100)));
    Load(writer);
    // The bank is already loaded, so what fails here is the record's own opening of the archive.
    std::filesystem::remove(fixture.path);
    auto* record = Item<TRSoundInfos>(0);
    record->OpenStream();
    EXPECT_FALSE(record->FStreamOpen);
    EXPECT_EQ(record->FFileHandle, nullptr);
}

TEST_F(SampleStreamTest, DataRunningPastTheArchiveEndPlaysWhatExistsAndEnds) {
    const auto ramp = test::Ramp(1000);
    BankWriter writer;
    writer.Sample(kPcm, tools::Pcm16Bytes(ramp)); // the archive ends with this data
    auto bytes = writer.Build();
    // The size is little-endian and was 2000 (0x7D0), so setting its third byte makes it 0x1007D0,
    // or 1050576 bytes.
    bytes[writer.ItemOffset(0) + 8 + 2] = std::byte{0x10}; // its size claims a megabyte more
    fixture.Write(bytes);
    bank = fixture.Load();
    auto* record = Item<TRSoundInfos>(0);
    record->OpenStream();
    ASSERT_TRUE(record->FStreamOpen);
    EXPECT_EQ(Play(*record, 1500), Joined({ramp, Constant(500, 0)}));
    EXPECT_EQ(EndFrames(), std::vector<std::uint64_t>{1000});
}

TEST_F(SampleStreamTest, SilenceDeliversItsLengthThenEndsAndRestartsInFull) {
    BankWriter writer;
    writer.Silence(2);
    writer.Silence(0);
    Load(writer);
    auto* two = Item<TRSoundInfosNULL>(0);
    EXPECT_EQ(two->FChannel, 0U); // a bank of many silences costs no streams until they play
    two->RestartSilence();
    ASSERT_NE(two->FChannel, 0U);
    // 2 s * 44100 frames * 2 bytes a frame.
    EXPECT_EQ(two->FSilence->FTotal, 176400U);

    // Filled with ones so that a zero afterwards shows the procedure really wrote the silence.
    std::vector<std::byte> buffer(4096, std::byte{1});
    std::uint32_t total = 0;
    for (;;) {
        const auto got = SilenceStreamProc(two->FChannel, buffer.data(), 4096, two->FSilence.get());
        // The last call returns its byte count together with the end flag: after 43 full buffers
        // (176128 bytes), 272 bytes remain.
        if ((got & audio::kStreamProcEnd) != 0) {
            total += got - audio::kStreamProcEnd;
            EXPECT_EQ(got - audio::kStreamProcEnd, 176400U % 4096);
            break;
        }
        EXPECT_EQ(got, 4096U);
        total += got;
    }
    EXPECT_EQ(total, 176400U);
    EXPECT_EQ(buffer[0], std::byte{0});
    auto* none = Item<TRSoundInfosNULL>(1);
    none->RestartSilence();
    // A silence of no length ends at once, with the flag and a byte count of 0.
    EXPECT_EQ(none->FSilence->Fill(buffer), audio::kStreamProcEnd);

    // The loop above used up the silence without the engine, so the count must go back to 0 before
    // it can play in full.
    two->RestartSilence();
    EXPECT_EQ(two->FSilence->FWritten, 0U);
    Play(*two, 3 * 44100);
    EXPECT_EQ(EndFrames(), std::vector<std::uint64_t>{88200});
    two->RestartSilence();
    // Started without Play because the end sync set there is still in place and logs the second
    // end.
    start = audio::EngineTime();
    ASSERT_TRUE(audio::ChannelPlay(two->FChannel, true));
    OfflineOutput::Render(3 * 44100);
    ASSERT_EQ(ends.frames.size(), 2U);
    // Only the last entry counts from this start; the first end came before it and has wrapped.
    EXPECT_EQ(EndFrames().back(), 88200U);
}

TEST_F(SampleStreamTest, GroupVolumeReachesEveryOpenSampleRecordOfTheTree) {
    BankWriter writer;
    writer.Sample(kPcm, tools::Pcm16Bytes(Constant(20000, 4000))); // 0
    writer.Sample(kPcm, tools::Pcm16Bytes(Constant(20000, 2000))); // 1
    writer.Silence(1);                                             // 2
    writer.Sample(kPcm, tools::Pcm16Bytes(Constant(20000, 8000))); // 3: stays closed
    writer.Seq({1, 2});                                            // 4
    writer.Multiple({0, 4, 2, 3});                                 // 5
    Load(writer);
    auto* a = Item<TRSoundInfos>(0);
    auto* b = Item<TRSoundInfos>(1);
    a->OpenStream();
    b->OpenStream();
    auto* tree = Item<TRSoundGroupMultiple>(5);

    // Set before anything plays, so both channels must start at half level: (4000 + 2000) * 0.5 =
    // 3000. Record 1 is reached only through the nested sequence.
    tree->SetVolume(0.5F);
    ASSERT_TRUE(audio::ChannelPlay(a->FChannel, true));
    ASSERT_TRUE(audio::ChannelPlay(b->FChannel, true));
    EXPECT_NEAR(test::Side(OfflineOutput::Render(100), 0)[50], 3000, 1);
    tree->SlideVolume(100, 1.0F);
    // 10100 of the 20000 frames have played by the end, so both records still sound and add up to
    // 6000 at full volume.
    const auto slid = test::Side(OfflineOutput::Render(10000), 0);
    EXPECT_NEAR(slid.back(), 6000, 1);
    EXPECT_EQ(Item<TRSoundInfos>(3)->FChannel, 0U);
}

} // namespace
} // namespace vorlane

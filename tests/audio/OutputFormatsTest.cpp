/*
 * Builds WAV and Ogg Vorbis files in memory, opens them as streams, renders the output offline and
 * compares samples, end positions and error codes with what was written. An OfflineOutput has to
 * exist before a stream is opened, and a sync is set before the channel plays, so that no end is
 * missed. PlayOnce holds that sequence for most playback tests, while the others repeat it because
 * they need the channel itself. Later tests cover damaged files, the close callback and a stream
 * fed by a proc.
 */
#include "audio/output/AudioOutput.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/ByteWriter.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/OggVorbisEncoder.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace vorlane {
namespace {

using audio::Handle;
using test::OfflineOutput;
using tools::MemoryFile;

// Interleaved samples with the same value in every channel of a frame, peaking at 0.5. With two
// channels, samples 6 and 7 both belong to frame 3.
std::vector<float> Sine(std::size_t frames, int channels, double hertz, std::uint32_t rate) {
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::size_t whole = i / static_cast<std::size_t>(channels); // the frame's index
        const auto frame = static_cast<double>(whole);
        samples[i] =
            static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hertz * frame / rate));
    }
    return samples;
}

// Plays file's stream once and returns the stereo output of frames frames,
// with the frame its end sync ran at.
struct Played {
    std::vector<std::int16_t> stereo;
    // A list rather than one number, so an end sync that never ran or ran twice fails the
    // comparison too.
    std::vector<std::uint64_t> ends;
};
// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. The
// sync holds a pointer to the local log, so the stream is freed before the function returns, and
// the log is copied after Render, during which the end is reached.
Played PlayOnce(MemoryFile& file, std::size_t frames, std::uint32_t flags = 0) {
    const Handle channel = file.Open(flags);
    EXPECT_NE(channel, 0U) << audio::ErrorGetCode();
    test::SyncLog log;
    audio::ChannelSetSync(channel, audio::kSyncEnd, 0, test::SyncLog::Proc, &log);
    audio::ChannelPlay(channel, true);
    Played played{OfflineOutput::Render(frames), {}};
    played.ends = log.frames;
    audio::StreamFree(channel);
    return played;
}

struct PcmCase {
    std::uint16_t channels;
    std::uint16_t bits;
};

class PcmRecognition : public testing::TestWithParam<PcmCase> {};

// Every sample comes out as it went in: 8-bit unsigned values are centred and
// widened, mono goes to both sides.
TEST_P(PcmRecognition, PlaysTheSamplesExactlyAndEndsAtTheLastFrame) {
    const auto [channels, bits] = GetParam();
    constexpr std::size_t kFrames = 3000;
    // One ramp value per sample, not per frame, so the two sides of a stereo frame have values of
    // their own.
    const auto ramp = test::Ramp(kFrames * channels);
    std::vector<std::int16_t> expected;
    tools::ByteWriter data;
    for (const std::int16_t sample : ramp) {
        if (bits == 8) {
            // For a ramp value of 200 the remainder is 72, the byte 136 and the expected sample
            // (136 - 128) * 256 = 2048. Non-negative ramp values give bytes from 64 to 191, thus
            // samples from -16384 to 16128.
            const auto byte = static_cast<std::uint8_t>(64 + sample % 128); // below the knee
            data.U8(byte);
            expected.push_back(static_cast<std::int16_t>((byte - 128) * 256));
        } else {
            data.U16(static_cast<std::uint16_t>(sample));
            expected.push_back(sample);
        }
    }
    // Written at the output rate, so file frames and output frames match one to one and can be
    // compared exactly.
    MemoryFile file{tools::WavFile(channels, audio::kOutputRate, bits, data.Data())};
    OfflineOutput output;
    // This first stream is opened just for its info; PlayOnce opens the same file again.
    const Handle channel = file.Open();
    ASSERT_NE(channel, 0U);
    audio::ChannelInfo info{};
    ASSERT_TRUE(audio::ChannelGetInfo(channel, &info));
    EXPECT_EQ(info.freq, audio::kOutputRate);
    EXPECT_EQ(info.chans, channels);
    EXPECT_EQ(info.ctype, 1U);
    EXPECT_EQ(info.origres, bits);
    audio::StreamFree(channel);

    // The 100 frames beyond the end show that silence follows the last sample.
    const Played played = PlayOnce(file, kFrames + 100);
    for (std::size_t side = 0; side < 2; ++side) {
        const auto out = test::Side(played.stereo, side);
        for (std::size_t frame = 0; frame < kFrames; ++frame) {
            // Frame 5 of a stereo file is read from expected[10] and expected[11]; frame 5 of a
            // mono file from expected[5] for both sides.
            ASSERT_EQ(out[frame], expected[frame * channels + (channels == 2 ? side : 0)])
                << "frame " << frame << " side " << side;
        }
        EXPECT_TRUE(std::all_of(out.begin() + kFrames, out.end(), [](auto s) { return s == 0; }));
    }
    // The braces make a list of one element with the value 3000, not 3000 elements.
    EXPECT_EQ(played.ends, std::vector<std::uint64_t>{kFrames});
}

INSTANTIATE_TEST_SUITE_P(WidthsAndLayouts, PcmRecognition,
                         testing::Values(PcmCase{1, 8}, PcmCase{2, 8}, PcmCase{1, 16},
                                         PcmCase{2, 16}));

TEST(OutputFormats, OggVorbisDecodesToItsExactLengthAndShape) {
    constexpr std::size_t kFrames = 20000;
    const auto sine = Sine(kFrames, 2, 441.0, audio::kOutputRate);
    MemoryFile file{tools::EncodeOggVorbis(sine, 2, audio::kOutputRate)};
    OfflineOutput output;
    const Handle channel = file.Open();
    ASSERT_NE(channel, 0U) << audio::ErrorGetCode();
    audio::ChannelInfo info{};
    audio::ChannelGetInfo(channel, &info);
    EXPECT_EQ(info.ctype, 2U);
    EXPECT_EQ(info.chans, 2U);
    audio::StreamFree(channel);

    const Played played = PlayOnce(file, kFrames + 500);
    EXPECT_EQ(played.ends, std::vector<std::uint64_t>{kFrames});
    const auto left = test::Side(played.stereo, 0);
    double error = 0;
    for (std::size_t i = 0; i < kFrames; ++i) {
        // Output samples are scaled back to the range of the sine, whose left sample of frame i is
        // at 2 * i.
        error += std::abs(left[i] / 32768.0 - sine[2 * i]);
    }
    // This bounds the mean absolute error. Silence would give about 0.32, the mean of a rectified
    // sine with peak 0.5, so a missing or badly shifted wave fails.
    EXPECT_LT(error / kFrames, 0.01); // lossy, but the same wave
}

TEST(OutputFormats, MonoFlagMixesStereoDownToBothSides) {
    std::vector<std::int16_t> samples;
    // Left is 1000 + 2i and right 3000, so the mean is 2000 + i. The step of 2 keeps it whole, and
    // no rounding rule enters the test.
    for (int i = 0; i < 100; ++i) {
        samples.push_back(static_cast<std::int16_t>(1000 + 2 * i));
        samples.push_back(3000);
    }
    MemoryFile file{tools::WavFile16(2, audio::kOutputRate, samples)};
    OfflineOutput output;
    const Handle channel = file.Open(audio::kStreamFlagMono);
    audio::ChannelInfo info{};
    audio::ChannelGetInfo(channel, &info);
    EXPECT_EQ(info.chans, 1U);
    EXPECT_EQ(info.flags, audio::kStreamFlagMono);
    audio::ChannelPlay(channel, true);
    const auto stereo = OfflineOutput::Render(100);
    for (std::size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(stereo[2 * i], 2000 + static_cast<int>(i));
        ASSERT_EQ(stereo[2 * i + 1], 2000 + static_cast<int>(i));
    }
}

// The file ends before its data chunk says: the stream ends where the bytes end.
TEST(OutputFormats, DataChunkLongerThanTheFileEndsWithTheBytes) {
    auto bytes = tools::WavFile16(1, audio::kOutputRate, test::Ramp(1000));
    // Bytes 40 to 43 hold the data chunk's size, low byte first. 1000 mono frames are 2000 bytes;
    // with both low bytes at 0xFF the chunk claims at least 65535.
    bytes[40] = std::byte{0xFF};
    bytes[41] = std::byte{0xFF};
    bytes.push_back(std::byte{0x11}); // half a frame at the very end
    MemoryFile file{bytes};
    OfflineOutput output;
    EXPECT_EQ(PlayOnce(file, 1500).ends, std::vector<std::uint64_t>{1000});
}

// Chunks before "fmt ", after "data" and of odd size (padded) are stepped over.
TEST(OutputFormats, FindsFormatAndDataAmongOtherChunks) {
    const auto samples = test::Ramp(200);
    const auto pcm = tools::Pcm16Bytes(samples);
    tools::ByteWriter file;
    // The RIFF size is left at 0, so the reader must find the chunks without relying on it.
    file.Text("RIFF").U32(0).Text("WAVE");
    // The size 3 leaves out the padding byte, so the next chunk starts four bytes after this one's
    // header.
    file.Text("LIST").U32(3).Text("abc").U8(0);
    // The samples come before their format, so the reader has to remember where they are until it
    // has read "fmt ".
    file.Text("data").U32(static_cast<std::uint32_t>(pcm.size())).Bytes(pcm);
    // The 18 bytes are tag, channels, rate, bytes per second, bytes per frame, bits and an
    // extension size of 0.
    file.Text("fmt ").U32(18).U16(1).U16(1).U32(audio::kOutputRate).U32(2 * audio::kOutputRate);
    file.U16(2).U16(16).U16(0);
    MemoryFile memory{file.Take()};
    OfflineOutput output;
    const Played played = PlayOnce(memory, 300);
    EXPECT_EQ(played.ends, std::vector<std::uint64_t>{200});
    const auto left = test::Side(played.stereo, 0);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), left.begin()));
}

struct BadFile {
    const char* name;
    std::vector<std::byte> bytes;
    int error;
};

std::vector<std::byte> Text(std::string_view text) {
    tools::ByteWriter writer;
    writer.Text(text);
    return writer.Take();
}

// The format tag is patched in afterwards at bytes 20 and 21, low byte first, because WavFile
// takes no tag. 0x11 becomes 0x11, 0x00.
std::vector<std::byte> WavWithFormat(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                     std::uint16_t bits) {
    auto bytes = tools::WavFile(channels, rate, bits, std::vector<std::byte>(64));
    bytes[20] = static_cast<std::byte>(tag & 0xFFU);
    bytes[21] = static_cast<std::byte>(tag >> 8U);
    return bytes;
}

// Takes a copy, so one source file can serve several cases.
std::vector<std::byte> Cut(std::vector<std::byte> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(OutputFormats, UnsupportedDataFailsCleanlyWithoutClosing) {
    const auto wav = tools::WavFile16(1, audio::kOutputRate, test::Ramp(10));
    const auto ogg = tools::EncodeOggVorbis(std::vector<float>(100), 1, audio::kOutputRate);
    // Data that is not a complete, known kind of file expects kErrorFileForm; a PCM wave with an
    // unplayable width, channel count or rate expects kErrorFormat. In the cut files, "fmt " has
    // its body in bytes 20 to 35: size 30 ends inside it, and size 36 ends just before the data
    // chunk's header.
    const std::vector<BadFile> cases = {
        {"empty", {}, audio::kErrorFileForm},
        {"text", Text("hello, this is no sound"), audio::kErrorFileForm},
        {"RIFF but not WAVE", tools::ByteWriter().Text("RIFF").U32(4).Text("AVI ").Take(),
         audio::kErrorFileForm},
        {"IMA ADPCM wave", WavWithFormat(0x11, 1, 22050, 4), audio::kErrorFileForm},
        {"24-bit PCM", WavWithFormat(1, 2, 44100, 24), audio::kErrorFormat},
        {"three channels", WavWithFormat(1, 3, 44100, 16), audio::kErrorFormat},
        {"rate 0", WavWithFormat(1, 1, 0, 16), audio::kErrorFormat},
        {"cut inside fmt", Cut(wav, 30), audio::kErrorFileForm},
        {"no data chunk", Cut(wav, 36), audio::kErrorFileForm},
        {"Ogg cut after its first page", Cut(ogg, 60), audio::kErrorFileForm},
        {"OggS then garbage", Text("OggS and then nothing that Ogg would know"),
         audio::kErrorFileForm},
    };
    OfflineOutput output;
    for (const BadFile& bad : cases) {
        MemoryFile file{bad.bytes};
        EXPECT_EQ(file.Open(), 0U) << bad.name;
        EXPECT_EQ(audio::ErrorGetCode(), bad.error) << bad.name;
        // After a failed open the file still belongs to the caller, so the close callback must not
        // have run.
        EXPECT_EQ(file.closeCount, 0) << bad.name;
    }
}

TEST(OutputFormats, CloseCallbackRunsOnceWhenTheStreamGoes) {
    MemoryFile freed{tools::WavFile16(1, audio::kOutputRate, test::Ramp(10))};
    // Copied before either file is opened, so the two count their closes separately. Both live
    // outside the inner scope because the close callback still reaches leftOpen when the output
    // goes.
    MemoryFile leftOpen = freed;
    {
        OfflineOutput output;
        const Handle channel = freed.Open();
        ASSERT_NE(leftOpen.Open(), 0U);
        EXPECT_TRUE(audio::StreamFree(channel));
        EXPECT_EQ(freed.closeCount, 1);
        // A second free must fail on the stale handle and not close the file again.
        EXPECT_FALSE(audio::StreamFree(channel));
        EXPECT_EQ(audio::ErrorGetCode(), audio::kErrorHandle);
        EXPECT_EQ(leftOpen.closeCount, 0);
    }
    EXPECT_EQ(freed.closeCount, 1);
    EXPECT_EQ(leftOpen.closeCount, 1); // by Free
}

// A proc that hands out its samples a few bytes at a time, splitting frames.
struct Dribble {
    std::vector<std::byte> bytes;
    std::size_t at = 0;

    static std::uint32_t Proc(Handle /*channel*/, void* buffer, std::uint32_t length, void* user) {
        auto& self = *static_cast<Dribble*>(user);
        // Three bytes do not fill a four-byte stereo frame, so calls end at bytes 3, 6, 9 and 12,
        // and just every fourth one meets a frame boundary.
        const std::size_t count = std::min<std::size_t>({3, length, self.bytes.size() - self.at});
        std::memcpy(buffer, self.bytes.data() + self.at, count);
        self.at += count;
        // The end flag is added to the count of the call that hands out the last bytes. For 2000
        // bytes that is call 667, with 2 bytes.
        return static_cast<std::uint32_t>(count) +
               (self.at == self.bytes.size() ? audio::kStreamProcEnd : 0U);
    }
};

TEST(OutputFormats, PullStreamAssemblesSplitFramesAndEndsWithTheProc) {
    const auto samples = test::Ramp(2 * 500);
    Dribble dribble{tools::Pcm16Bytes(samples)};
    OfflineOutput output;
    // The stream keeps reading through the pointer to dribble, which is declared before the output
    // and so outlives it.
    const Handle channel = audio::StreamCreate(audio::kOutputRate, 2, 0, Dribble::Proc, &dribble);
    ASSERT_NE(channel, 0U);
    // Two seconds of 44100 frames with 4 bytes each, 352800 bytes.
    EXPECT_EQ(audio::ChannelSeconds2Bytes(channel, 2.0), 2U * 44100U * 4U);
    test::SyncLog log;
    audio::ChannelSetSync(channel, audio::kSyncEnd, 0, test::SyncLog::Proc, &log);
    audio::ChannelPlay(channel, true);
    const auto stereo = OfflineOutput::Render(600);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), stereo.begin()));
    EXPECT_EQ(log.frames, std::vector<std::uint64_t>{500});
}

} // namespace
} // namespace vorlane

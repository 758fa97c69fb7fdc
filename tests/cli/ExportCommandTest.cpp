#include "audio/output/Resampler.h"
#include "cli/SoundtrackSession.h"
#include "export/CoverPicture.h"
#include "export/Loudness.h"
#include "export/SoundtrackExporter.h"
#include "tests/support/AudioReadBack.h"
#include "tests/support/CliRun.h"
#include "tests/support/SoundtrackFixture.h"
#include "tests/support/TempFolder.h"

#include <FLAC++/metadata.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <numbers>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vorlane::cli {
namespace {

using test::EndlessSequence;
using test::FilesIn;
using test::OnceSequence;
using test::OnceSound;
using test::ReadAudioFile;
using test::RunCli;

constexpr std::size_t kRecord = 4410; // 0.1 s
constexpr std::size_t kTone = 88200;  // 2 s, long enough to measure loudness
constexpr std::size_t kEndFade = 882; // 20 ms

// A 1x1 RGBA PNG.
constexpr std::array<std::uint8_t, 70> kPixel{
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xDA, 0x63, 0x64, 0x60, 0xF8, 0x5F, 0x0F, 0x00, 0x02, 0x87, 0x01, 0x80, 0xEB, 0x47,
    0xBA, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// The audio files of a folder, without the cover and the playlist.
std::vector<std::string> TracksIn(const std::string& folder) {
    auto names = FilesIn(folder);
    std::erase_if(names, [](const std::string& name) {
        return name == "cover.png" || name.ends_with(".m3u8");
    });
    return names;
}

// Measures the whole file as one programme, from interleaved samples.
double LoudnessOf(const test::ReadBack& file) {
    LoudnessMeter meter(LoudnessMeter::Peak::True);
    meter.Add(std::span<const float>(file.samples));
    return meter.Integrated();
}

// The working directory for one test (the track list is read from ./config.ini).
class CurrentFolder {
public:
    // The working directory belongs to the whole process, so the old one is kept and put back at
    // the end of the scope. That happens before the fixture deletes its temporary folder.
    explicit CurrentFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(previous_); }
    // A copy would restore the old folder a second time, possibly in the middle of another scope.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

class ExportCommandTest : public ::testing::Test {
protected:
    // TO_1A_Full plays a 0.1 s record once; SP_4 repeats it without end; HN_1 is a
    // plain sound looping a 0.2 s record without end, HN_2 one repeating the 0.1 s
    // and the 0.2 s record in turn; TO_1B_Full and TO_2A play quiet 2 s tones,
    // TO_2A with a loud burst.
    void SetUp() override {
        // The bank returns an item index for each record; the headers below tie those indexes to
        // sound ids.
        const auto record = soundtrack.Constant(kRecord, 5000);
        const auto longer = soundtrack.Constant(2 * kRecord, -7000);
        const auto quiet = Tone(0.05, false);
        const auto loud = Tone(0.05, true);
        auto looping = OnceSound("HN_1", 2);
        // A loop count of -1 repeats without end.
        looping.values.loopCount = tools::S32(-1);
        auto pair = OnceSound("HN_2", 15);
        pair.values.loopCount = tools::S32(-1);
        soundtrack.projectSounds = {looping, pair};
        auto endless = EndlessSequence("SP_4", 11);
        // SP_1: SP_4 beside a pad family whose sound repeats without end.
        auto withPad = endless;
        withPad.name = "SP_1";
        // The family refers to its sound by name, so the two names must change together.
        withPad.sounds[0].name = "SP_1_m";
        withPad.families[0].members = {"SP_1_m"};
        auto pad = OnceSound("SP_1_pad", 14);
        pad.values.loopCount = tools::S32(-1);
        withPad.sounds.push_back(pad);
        // The pad family starts as a copy of the first one and keeps its other values; just its
        // name and members are replaced.
        withPad.families.push_back(withPad.families[0]);
        withPad.families[1].name = "pad";
        withPad.families[1].members = {"SP_1_pad"};
        soundtrack.sequences = {OnceSequence("TO_1A_Full", 10), endless, withPad,
                                OnceSequence("TO_1B_Full", 12), OnceSequence("TO_2A", 13)};
        // The first argument is the sound id given above as the second argument of OnceSound,
        // OnceSequence or EndlessSequence: 2 belongs to HN_1, 10 to TO_1A_Full. SP_1 is a copy of
        // SP_4, so its main sound also uses 11.
        soundtrack.bank.Header(2, 7, longer);
        soundtrack.bank.Header(10, 7, record);
        soundtrack.bank.Header(11, 7, record);
        soundtrack.bank.Header(12, 7, quiet);
        soundtrack.bank.Header(13, 7, loud);
        soundtrack.bank.Header(14, 7, longer);
        // The item behind HN_2 is a sequence group, so one pass lasts 4410 + 8820 = 13230 frames.
        soundtrack.bank.Header(15, 7, soundtrack.bank.Seq({record, longer}));
        // Written last, once the bank, sounds and sequences are complete.
        archive = soundtrack.Write(temp);
    }

    // A 441 Hz sine of the given peak, full scale 1; a burst makes its first
    // 10 ms 0.7 loud, which hardly changes its loudness.
    std::uint32_t Tone(double peak, bool burst) {
        std::vector<std::int16_t> samples(kTone);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double level = burst && i < 441 ? 0.7 : peak;
            // At 441 Hz a period is exactly 100 samples, so the 2 s tone holds 882 whole periods.
            samples[i] = static_cast<std::int16_t>(std::lround(
                level * 32767 *
                std::sin(2 * std::numbers::pi * 441 * static_cast<double>(i) / 44100.0)));
        }
        std::vector<std::byte> bytes(2 * samples.size());
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return soundtrack.bank.Sample({.name = burst ? "burst" : "tone"}, bytes);
    }

    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    std::string archive;
};

TEST_F(ExportCommandTest, EveryFormatReadsBackWithItsTagsAndLength) {
    const CurrentFolder here(temp.Path());
    temp.Write("config.ini", "[Tracks]\nTO_1B_Full=Harbour: \"dawn\"\n");
    const auto cover = temp.Write("pixel.png", std::string(kPixel.begin(), kPixel.end()));
    struct Case {
        std::string format;
        std::vector<std::string> extra;
        std::string extension;
        std::uint32_t bits;
    };
    for (const auto& [format, extra, extension, bits] :
         std::vector<Case>{{"flac", {}, "flac", 16},
                           {"flac", {"--bits", "24"}, "flac", 24},
                           {"opus", {"--quality", "96"}, "opus", 0},
                           {"ogg", {}, "ogg", 0},
                           {"wav", {}, "wav", 16}}) {
        SCOPED_TRACE(format + " " + std::to_string(bits));
        const auto folder = temp.Path("album-" + format + std::to_string(bits));
        std::vector<std::string> args{"export",  archive,   "TO_1B_Full", "to_1a_full",
                                      "-o",      folder,    "--format",   format,
                                      "--album", "Sea: 1",  "--artist",   "Kai",
                                      "--date",  "2026-12", "--cover",    cover};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = RunCli(args);
        ASSERT_EQ(result.code, 0) << result.err;
        ASSERT_EQ(FilesIn(folder), (std::vector<std::string>{"01 - Harbour_ _dawn_." + extension,
                                                             "02 - TO_1A_Full." + extension,
                                                             "Sea_ 1.m3u8", "cover.png"}));
        EXPECT_NE(result.out.find("Harbour: \"dawn\"  0:02.0"), std::string::npos) << result.out;
        EXPECT_EQ(test::ReadFile(folder + "/cover.png"), test::ReadFile(cover));
        EXPECT_EQ(test::ReadFile(folder + "/Sea_ 1.m3u8"),
                  "#EXTM3U\n#EXTINF:2,Kai - Harbour: \"dawn\"\n01 - Harbour_ _dawn_." + extension +
                      "\n#EXTINF:0,Kai - TO_1A_Full\n02 - TO_1A_Full." + extension + "\n");

        const auto tone = ReadAudioFile(folder + "/01 - Harbour_ _dawn_." + extension);
        const auto once = ReadAudioFile(folder + "/02 - TO_1A_Full." + extension);
        EXPECT_EQ(tone.tags.at("TITLE"), "Harbour: \"dawn\"");
        EXPECT_EQ(tone.tags.at("TRACKNUMBER"), "1");
        EXPECT_EQ(once.tags.at("TRACKNUMBER"), "2");
        EXPECT_EQ(tone.tags.at("ALBUM"), "Sea: 1");
        EXPECT_EQ(tone.tags.at("ARTIST"), "Kai");
        EXPECT_EQ(tone.tags.at("DATE"), "2026-12");
        EXPECT_EQ(tone.tags.at("GENRE"), "Soundtrack");
        EXPECT_EQ(tone.bits, bits);
        // Opus decodes at 48 kHz; the lossy codecs may pad their last block.
        const double rate = tone.rate;
        EXPECT_NEAR(static_cast<double>(tone.Frames()), rate * kTone / 44100, rate / 100);
        EXPECT_NEAR(static_cast<double>(once.Frames()), rate * kRecord / 44100, rate / 100);
        if (format == "wav") {
            continue; // RIFF INFO has no fields for the rest
        }
        EXPECT_EQ(tone.tags.at("ALBUMARTIST"), "Kai");
        EXPECT_EQ(tone.tags.at("TRACKTOTAL"), "2");
        if (format == "flac") {
            FLAC::Metadata::Picture* found = nullptr;
            ASSERT_TRUE(FLAC::Metadata::get_picture(
                (folder + "/01 - Harbour_ _dawn_.flac").c_str(), found,
                FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER, "image/png", nullptr, 1, 1, 32, 0));
            const std::unique_ptr<FLAC::Metadata::Picture> picture(found);
            EXPECT_EQ(picture->get_width(), 1U);
            EXPECT_EQ(picture->get_depth(), 32U);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture->get_data()),
                                  picture->get_data_length()),
                      test::ReadFile(cover));
        } else {
            EXPECT_EQ(tone.tags.at("METADATA_BLOCK_PICTURE"),
                      MetadataBlockPicture(ReadCoverPicture(cover)));
        }
        if (format == "opus") {
            // No ReplayGain beside R128 gains, which count from the header's output
            // gain (the album's gain to -23 LUFS): the 0.05 sine, -26.7 LUFS, needs
            // +3.7 dB in all; the short track cannot be measured.
            EXPECT_EQ(tone.tags.count("REPLAYGAIN_TRACK_GAIN"), 0U);
            EXPECT_EQ(tone.tags.count("REPLAYGAIN_ALBUM_GAIN"), 0U);
            EXPECT_EQ(tone.tags.at("R128_ALBUM_GAIN"), "0");
            EXPECT_NEAR(tone.outputGain + std::stoi(tone.tags.at("R128_TRACK_GAIN")), 3.7 * 256,
                        0.2 * 256);
            EXPECT_EQ(once.tags.count("R128_TRACK_GAIN"), 0U);
            continue;
        }
        // A 0.05 sine on both channels: -26.7 LUFS, 8.7 dB below the reference.
        EXPECT_NEAR(std::stod(tone.tags.at("REPLAYGAIN_TRACK_GAIN")), 8.7, 0.2);
        EXPECT_NEAR(std::stod(tone.tags.at("REPLAYGAIN_TRACK_PEAK")), 0.05, 0.002);
        EXPECT_EQ(once.tags.count("REPLAYGAIN_TRACK_GAIN"), 0U); // 0.1 s cannot be measured
        EXPECT_EQ(tone.tags.at("REPLAYGAIN_ALBUM_GAIN"), once.tags.at("REPLAYGAIN_ALBUM_GAIN"));
        EXPECT_EQ(tone.tags.count("R128_TRACK_GAIN"), 0U);
    }
}

// Opus is encoded at 48 kHz from the 44.1 kHz render: the header still names
// the source's rate, and the decoded file is the lossless export's samples at
// 48 kHz, to the frame, in time and at its loudness.
TEST_F(ExportCommandTest, OpusHoldsTheRenderAt48kHz) {
    const auto flac = temp.Path("flac");
    const auto opus = temp.Path("opus");
    for (const auto& [folder, format] : {std::pair{flac, "flac"}, std::pair{opus, "opus"}}) {
        const auto result =
            RunCli({"export", archive, "TO_2A", "-o", folder, "--format", format, "-j", "1"});
        ASSERT_EQ(result.code, 0) << result.err;
    }
    const auto source = ReadAudioFile(flac + "/01 - TO_2A.flac");
    const auto decoded = ReadAudioFile(opus + "/01 - TO_2A.opus");
    EXPECT_EQ(decoded.inputRate, 44100U);
    ASSERT_EQ(decoded.Frames(), (source.Frames() * 48000 + 22050) / 44100);

    audio::Resampler resampler(44100, 48000, 2);
    std::vector<float> expected(2 * (resampler.OutputFor(source.Frames()) + 1024));
    auto done = resampler.Process(source.samples, expected, false);
    ASSERT_EQ(done.consumed, source.Frames());
    auto produced = done.produced;
    while (
        (done = resampler.Process({}, std::span(expected).subspan(2 * produced), true)).produced >
        0) {
        produced += done.produced;
    }
    ASSERT_EQ(produced, decoded.Frames());
    // The header's output gain, which the decoder applied, undone.
    const double gain = std::pow(10.0, -decoded.outputGain / 256.0 / 20);
    double product = 0;
    double wanted = 0;
    double got = 0;
    for (std::size_t i = 0; i < decoded.samples.size(); ++i) {
        const double sample = decoded.samples[i] * gain;
        product += sample * expected[i];
        wanted += expected[i] * expected[i];
        got += sample * sample;
    }
    EXPECT_GT(product / std::sqrt(wanted * got), 0.999);
    EXPECT_NEAR(10 * std::log10(got / wanted), 0, 0.1);
}

// The record stops on a level of 5000: the last 20 ms fade out, down to -60 dB
// where the last 2 ms begin.
TEST_F(ExportCommandTest, Lossless16BitFilesHoldTheRenderedSamplesAndEndCleanly) {
    const auto folder = temp.Path("album");
    ASSERT_EQ(RunCli({"export", archive, "TO_1A_Full", "-o", folder}).code, 0);
    const auto file = ReadAudioFile(folder + "/01 - TO_1A_Full.flac");
    // The fade falls within the record's own 4410 frames and does not lengthen the file.
    ASSERT_EQ(file.Frames(), kRecord);
    const auto samples = std::span(file.samples);
    // Samples are interleaved stereo, so frame counts are doubled: 2 * (4410 - 882) = 7056 values
    // before the fade.
    const auto held = samples.first(2 * (kRecord - kEndFade));
    // An exact comparison works because 5000/32768 has an exact float value. Dither or a gain
    // applied before the fade would make it fail.
    EXPECT_TRUE(std::ranges::all_of(held, [](float s) { return s == 5000 / 32768.0F; }));
    const auto fade = samples.last(2 * kEndFade);
    // Sorting with greater allows equal neighbours, which the two channels of a frame and the
    // silent end need.
    EXPECT_TRUE(std::ranges::is_sorted(fade, std::greater<>()));
    // Halfway, after 10 ms, the level is already below a quarter, so this fade falls faster than a
    // straight line.
    EXPECT_LT(fade[fade.size() / 2], 5000 / 32768.0F / 4);
    // 88 frames are 2 ms, and a thousandth of the level is -60 dB.
    EXPECT_LE(samples[samples.size() - 2 * 88], 5000 / 32768.0F / 1000);
    EXPECT_EQ(samples.back(), 0);
}

// N cycles, then a fade of S seconds; a track that ends on its own ends there.
TEST_F(ExportCommandTest, CyclesAndFadeDecideTheLength) {
    struct Case {
        std::string track;
        std::string cycles;
        std::string fade;
        std::size_t frames;
    };
    // The fade adds to the cycles: HN_1 once with 0.05 s gives 8820 + 2205 = 11025 frames. HN_2
    // twice gives 2 * 13230 = 26460.
    for (const auto& [track, cycles, fade, frames] :
         std::vector<Case>{{"SP_4", "3", "0.1", 3 * kRecord + kRecord}, // a looping sequence
                           {"SP_4", "1", "0", kRecord},
                           {"SP_1", "3", "0", 3 * kRecord},     // the pad is not waited for
                           {"HN_1", "2", "0", 2 * 2 * kRecord}, // a plain sound, N times its length
                           {"HN_1", "1", "0.05", 2 * kRecord + kRecord / 2},
                           {"HN_2", "2", "0", 2 * 3 * kRecord},  // N passes through its records
                           {"TO_1A_Full", "5", "1", kRecord}}) { // ends on its own first
        SCOPED_TRACE(track + " x" + cycles + " fade " + fade);
        const auto folder = temp.Path(track + cycles + fade);
        const auto result = RunCli({"export", archive, track, "--cycles", cycles, "--fade", fade,
                                    "--format", "wav", "-o", folder});
        ASSERT_EQ(result.code, 0) << result.err;
        const auto file = ReadAudioFile(folder + "/01 - " + track + ".wav");
        // The last frame of a fade may round to silence, which is dropped.
        EXPECT_LE(file.Frames(), frames);
        // Allows one missing frame. Adding 1 on this side avoids subtracting from an unsigned
        // count.
        EXPECT_GE(file.Frames() + 1, frames);
        // TO_1A_Full ends before its five cycles are over, so the requested fade never starts.
        if (fade != "0" && track != "TO_1A_Full") {
            const auto fadeFrom = frames - static_cast<std::size_t>(std::stod(fade) * 44100);
            // The left channel of the last frame before the fade. The absolute value is taken
            // because HN_1's record is at -7000.
            const auto level = std::abs(file.samples[2 * (fadeFrom - 1)]);
            // At its midpoint the fade must stand at half the level, as a straight line does. For
            // HN_1 that is 1102 frames after frame 8820.
            EXPECT_NEAR(std::abs(file.samples[2 * (fadeFrom + (frames - fadeFrom) / 2)]), level / 2,
                        0.01);
        }
    }
}

TEST_F(ExportCommandTest, NormalizeEvensLoudnessWithinThePeakCeiling) {
    const auto folder = temp.Path("album");
    const auto result =
        RunCli({"export", archive, "TO_1B_Full", "TO_2A", "--normalize", "-o", folder});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto quiet = ReadAudioFile(folder + "/01 - TO_1B_Full.flac");
    // -16 LUFS is the target when --target is not given.
    EXPECT_NEAR(LoudnessOf(quiet), -16, 0.5);
    // The tag describes the file as written. ReplayGain counts from -18 LUFS, so a track at -16
    // needs -2 dB.
    EXPECT_NEAR(std::stod(quiet.tags.at("REPLAYGAIN_TRACK_GAIN")), -2, 0.5);
    // The burst would go past -1 dBTP at -16 LUFS: the gain stops there.
    const auto loud = ReadAudioFile(folder + "/02 - TO_2A.flac");
    LoudnessMeter meter(LoudnessMeter::Peak::True);
    meter.Add(std::span<const float>(loud.samples));
    // The burst peaks near -3.1 dB. The full gain of about 10.7 dB would take it to +7.6 dB, so
    // the ceiling allows only about 2.1 dB.
    EXPECT_NEAR(DecibelsOf(meter.TruePeak()), -1, 0.1);
    EXPECT_LT(meter.Integrated(), -16);

    // A target of -23 lies within the ceiling for this tone, so it must be met.
    const auto target = RunCli({"export", archive, "TO_1B_Full", "--normalize", "--target", "-23",
                                "-o", temp.Path("low")});
    ASSERT_EQ(target.code, 0) << target.err;
    EXPECT_NEAR(LoudnessOf(ReadAudioFile(temp.Path("low/01 - TO_1B_Full.flac"))), -23, 0.5);
}

// One worker or more, the album is the same, byte for byte: with cycles, and
// under Auto advance with more tracks than workers, where a worker beside
// them estimates the tracks' lengths to start the longest first.
TEST_F(ExportCommandTest, AnyNumberOfWorkersGivesTheSameBytes) {
    struct Case {
        std::vector<std::string> args;
        std::size_t tracks;
        std::string jobs;
        std::vector<std::string> formats;
    };
    const std::vector<Case> cases{
        {{"TO_1B_Full", "SP_4", "HN_2", "TO_2A", "--cycles", "2"}, 4, "3", {"flac", "opus", "ogg"}},
        {{"TO_1A_Full", "TO_1B_Full", "TO_2A"}, 3, "2", {"flac", "opus", "ogg", "wav"}}};
    for (const auto& test : cases) {
        for (const auto& format : test.formats) {
            const auto a = temp.Path("a" + format + test.jobs);
            const auto b = temp.Path("b" + format + test.jobs);
            std::vector<std::string> args{"export", archive};
            args.insert(args.end(), test.args.begin(), test.args.end());
            args.insert(args.end(), {"--format", format});
            auto one = args;
            one.insert(one.end(), {"-o", a, "-j", "1"});
            auto more = args;
            more.insert(more.end(), {"-o", b, "-j", test.jobs});
            ASSERT_EQ(RunCli(one).code, 0);
            ASSERT_EQ(RunCli(more).code, 0);
            ASSERT_EQ(TracksIn(a).size(), test.tracks);
            ASSERT_EQ(FilesIn(a), FilesIn(b));
            for (const auto& name : FilesIn(a)) {
                EXPECT_TRUE(test::ReadFile(a + "/" + name) == test::ReadFile(b + "/" + name))
                    << format << " -j " << test.jobs << " " << name;
            }
        }
    }
}

// Cancels once the given number of reports has come.
class CancelAfter final : public ExportObserver {
public:
    // The flag selects the phase whose reports count, rendering or encoding, and index the track.
    // The first matching report requests the cancel.
    CancelAfter(bool encoding, std::size_t index) : encoding_(encoding), index_(index) {}
    void Rendering(std::size_t index, std::size_t /*count*/, std::uint64_t /*frames*/) override {
        // Once set, the request stays set, whatever later reports say.
        cancel_ = cancel_ || (!encoding_ && index == index_);
    }
    void Encoding(std::size_t index, std::size_t /*count*/) override {
        cancel_ = cancel_ || (encoding_ && index == index_);
    }
    bool Cancelled() override { return cancel_; }

private:
    bool encoding_;
    std::size_t index_;
    bool cancel_ = false;
};

TEST_F(ExportCommandTest, ACancelledExportLeavesNoPartialFile) {
    std::ostringstream out;
    std::ostringstream err;
    Invocation call{{}, out, err};
    SoundtrackSession session(archive, call, "export", audio::kDeviceOffline);
    const std::vector<ExportTrack> tracks{{"TO_1B_Full", "One", {}}, {"TO_2A", "Two", {}}};
    // FLAC's files are tagged and renamed all together at the end.
    struct Case {
        AudioFormat format;
        bool encoding;
        std::size_t index;
        std::size_t jobs;
        std::vector<std::string> left;
    };
    for (const auto& [format, encoding, index, jobs, left] :
         std::vector<Case>{{AudioFormat::Ogg, false, 1, 1, {}},
                           {AudioFormat::Ogg, false, 1, 2, {}},
                           {AudioFormat::Ogg, true, 1, 1, {"01 - One.ogg"}},
                           {AudioFormat::Ogg, true, 0, 2, {}},
                           {AudioFormat::Flac, true, 1, 1, {}}}) {
        const auto folder = temp.Path(std::string(ExtensionOf(format)) +
                                      (encoding ? "encoding" : "rendering") + std::to_string(jobs));
        ExportSettings settings;
        settings.folder = folder;
        settings.format = format;
        settings.jobs = jobs;
        SoundtrackExporter exporter(*session.player, session.mainThread, settings);
        session.OnTrackEnded = [&exporter] { exporter.TrackEnded(); };
        CancelAfter observer(encoding, index);
        EXPECT_THROW(exporter.Run(tracks, observer), ExportCancelled);
        EXPECT_EQ(FilesIn(folder), left);
        session.OnTrackEnded = nullptr;
    }
}

// A full disk while a track is encoded ends the export naming the track and
// its file, and leaves no temporary.
TEST_F(ExportCommandTest, AWriteErrorEndsTheExportNamingTheTrack) {
    const auto folder = temp.Path("full");
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("/dev/full", folder + "/.02 - TO_2A.flac.part");
    const auto result = RunCli({"export", archive, "TO_1B_Full", "TO_2A", "-o", folder, "-j", "1"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("encoding track 2: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("02 - TO_2A.flac"), std::string::npos) << result.err;
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{});
}

// A tmpfs of a given size on a folder, as a small stick would be; only root
// may mount one.
class SmallFileSystem {
public:
    SmallFileSystem(std::string folder, std::uintmax_t bytes) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        mounted_ = ::mount("vorlane-test", folder_.c_str(), "tmpfs", 0, Size(bytes).c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    bool Resize(std::uintmax_t bytes) {
        return ::mount("vorlane-test", folder_.c_str(), "tmpfs", MS_REMOUNT, Size(bytes).c_str()) ==
               0;
    }

private:
    static std::string Size(std::uintmax_t bytes) { return "size=" + std::to_string(bytes); }

    std::string folder_;
    bool mounted_ = false;
};

// What a folder's files take on a tmpfs: whole pages.
std::uintmax_t PagesOf(const std::string& folder) {
    constexpr std::uintmax_t kPage = 4096;
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        bytes += (entry.file_size() + kPage - 1) / kPage * kPage;
    }
    return bytes;
}

// Tracks are encoded as they render, never stored first: the album fits on a
// file system of 1.2 times its size, and one too small for it fails on the
// track it fills up with, leaving no temporary.
TEST_F(ExportCommandTest, TheAlbumFitsInLittleMoreThanItsOwnSize) {
    const std::vector<std::string> args{"export", archive,    "TO_1B_Full", "TO_2A",
                                        "SP_4",   "--cycles", "20",         "-o"};
    const auto run = [&args](const std::string& folder) {
        auto line = args;
        line.insert(line.end(), {folder, "-j", "1"});
        return RunCli(line);
    };
    const auto plain = temp.Path("plain");
    ASSERT_EQ(run(plain).code, 0);
    const auto album = PagesOf(plain);
    const auto stick = temp.Path("stick");
    SmallFileSystem small(stick, album * 6 / 5);
    if (!small.Mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root: " << std::strerror(errno);
    }
    const auto fits = run(stick + "/album");
    ASSERT_EQ(fits.code, 0) << fits.err;
    for (const auto& name : FilesIn(plain)) {
        EXPECT_TRUE(test::ReadFile(plain + "/" + name) == test::ReadFile(stick + "/album/" + name))
            << name;
    }

    std::filesystem::remove_all(stick + "/album");
    ASSERT_TRUE(small.Resize(album / 2));
    const auto full = run(stick + "/album");
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err.find("encoding track "), std::string::npos) << full.err;
    EXPECT_NE(full.err.find(".flac.part"), std::string::npos) << full.err;
    for (const auto& name : FilesIn(stick + "/album")) {
        EXPECT_FALSE(name.starts_with('.')) << name;
    }
}

// A 4 s record played 1000 times runs to the hour's cut; the worker that
// renders it keeps only the tail its end shaping may change, so its peak
// memory, as the kernel counts it for the reaped worker, stays far below the
// 635 MB the hour's samples would take.
TEST(ExportMemoryTest, ATrackCutAtTheHourKeepsAWorkersMemoryBounded) {
    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    auto looping = OnceSound("HN_1", 2);
    looping.values.loopCount = tools::S32(-1);
    soundtrack.projectSounds = {looping};
    soundtrack.bank.Header(2, 7, soundtrack.Constant(40 * kRecord, 3000));
    const auto archive = soundtrack.Write(temp);
    rusage self{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &self), 0);

    const auto result = RunCli(
        {"export", archive, "HN_1", "--cycles", "1000", "-o", temp.Path("album"), "-j", "1"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("HN_1 did not end within an hour; cut there"), std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("HN_1   60:00.0"), std::string::npos) << result.out;
    rusage workers{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &workers), 0);
    // A worker starts with this process's pages; kB, as the kernel counts.
    constexpr long kBound = 64 * 1024;
    EXPECT_LT(workers.ru_maxrss - self.ru_maxrss, kBound);
}

TEST_F(ExportCommandTest, ADamagedArchiveExportsWhatLoadsAndSaysWhatFailed) {
    // A bank whose group contains itself is refused; the other banks load.
    tools::BankWriter bank;
    // In a new bank the group is item 0, so its member 0 is the group itself.
    bank.Header(14, 7, bank.Seq({0}));
    soundtrack.extra.emplace_back("data/broken.sb0", bank.Build());
    // Storing the file is not enough: the pack must also list the bank for it to be loaded.
    soundtrack.packBanks.push_back("broken");
    const auto folder = temp.Path("album");
    // Written again under another name, because SetUp's archive was made without the broken bank.
    // No tracks are named, so the whole soundtrack is exported.
    const auto result = RunCli({"export", soundtrack.Write(temp, "broken.vlb"), "-o", folder});
    // The code reports the damage even though the album is written.
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("warning: Damaged file \"/sound/data/broken.sb0\""),
              std::string::npos)
        << result.err;
    // Two project sounds and five sequences.
    EXPECT_EQ(TracksIn(folder).size(), 7U); // every track of SetUp
}

TEST_F(ExportCommandTest, BadArgumentsAreRefused) {
    const auto out = temp.Path("album");
    // Code 2 stands for a command line that is wrong in itself, such as a missing folder, a value
    // out of range or an option without the one it depends on. Code 1 stands for arguments that
    // read well but name an unusable file, folder or track.
    const std::vector<std::pair<std::vector<std::string>, int>> cases{
        {{"export", archive}, 2},
        {{"export", archive, "-o", out, "--format", "mp3"}, 2},
        {{"export", archive, "-o", out, "--quality", "5"}, 2}, // FLAC has no quality
        {{"export", archive, "-o", out, "--format", "opus", "--quality", "1000"}, 2},
        {{"export", archive, "-o", out, "--bits", "20"}, 2},
        {{"export", archive, "-o", out, "--fade", "3"}, 2}, // without --cycles
        {{"export", archive, "-o", out, "--cycles", "0"}, 2},
        {{"export", archive, "-o", out, "--target", "-20"}, 2}, // without --normalize
        {{"export", archive, "-o", out, "--auto-advance"}, 2},
        {{"export", archive, "-o", out, "-j", "0"}, 2},
        {{"export", archive, "-o", out, "--cover", archive}, 1}, // not a PNG
        {{"export", archive, "-o", archive}, 1},                 // a file, not a folder
        {{"export", archive, "NOPE", "-o", out}, 1},
        {{"export", temp.Path("missing.vlb"), "-o", out}, 1},
    };
    for (const auto& [args, code] : cases) {
        EXPECT_EQ(RunCli(args).code, code) << args.back();
    }
    // The cases share this folder, so its absence shows that a refused export stops before
    // creating its output.
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
} // namespace vorlane::cli

// A take sought to a frame plays on exactly as the uninterrupted take plays
// there: inside a delay, at a record join, after a sequence repeat, under Auto
// advance, while paused, and after a long dry run over records of every
// encoding and rate.

#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "cli/SoundtrackSession.h"
#include "cli/TrackRunner.h"
#include "player/OfflineRender.h"
#include "sound/Trace.h"
#include "tests/demo/DemoFixture.h"
#include "tests/support/SoundtrackFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ImaAdpcmEncoder.h"
#include "tools/writers/OggVorbisEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace vorlane {
namespace {

using Samples = std::vector<std::int16_t>;

constexpr std::uint64_t kCompared = 44100; // a second after each seek frame

class TakeSeek {
public:
    explicit TakeSeek(const std::string& archive)
        : call_{{}, out_, err_}, session_(archive, call_, "render", audio::kDeviceOffline) {}
    ~TakeSeek() { session_.OnTrackEnded = nullptr; }
    TakeSeek(const TakeSeek&) = delete;
    TakeSeek& operator=(const TakeSeek&) = delete;

    // The take of Track from its start, up to Frames or its end.
    Samples Straight(const std::string& track, std::uint64_t frames) {
        runner_ = std::make_unique<cli::TrackRunner>(*session_.player,
                                                     std::vector<std::string>{track}, 0.0F);
        session_.OnTrackEnded = [this] { runner_->TrackEnded(); };
        runner_->Start(0);
        return Render(frames);
    }
    // The same take sought to Frame, from there on.
    Samples From(std::uint64_t frame, std::uint64_t frames) {
        EXPECT_TRUE(runner_->Transport().Seek(frame));
        EXPECT_EQ(runner_->Transport().Position(), frame);
        return Render(frame + frames);
    }
    Transport& Take() { return runner_->Transport(); }
    std::vector<TraceRecord> Events() const { return runner_->Transport().Trace()->Events(); }
    // From where the take stands up to Cap of its clock, or its end.
    Samples Render(std::uint64_t cap) {
        Samples samples;
        RenderTake(
            runner_->Transport(), cap, [this] { session_.mainThread.RunPending(); },
            [&samples](std::span<const std::int16_t> block) {
                samples.insert(samples.end(), block.begin(), block.end());
            });
        return samples;
    }

private:
    std::ostringstream out_;
    std::ostringstream err_;
    cli::Invocation call_;
    cli::SoundtrackSession session_;
    std::unique_ptr<cli::TrackRunner> runner_;
};

// The frames of Straight from Frame on, as many as Sought has (or to its end).
void ExpectSame(const Samples& straight, const Samples& sought, std::uint64_t frame) {
    ASSERT_LE(2 * frame, straight.size());
    const auto expected = std::min(sought.size(), straight.size() - 2 * frame);
    ASSERT_GT(expected, 0U) << "at frame " << frame;
    const auto from = straight.begin() + static_cast<std::ptrdiff_t>(2 * frame);
    const auto [mismatch, _] = std::mismatch(sought.begin(), sought.end(), from, straight.end());
    EXPECT_EQ(mismatch - sought.begin(), static_cast<std::ptrdiff_t>(expected))
        << "seek to frame " << frame;
}

// The first event of Kind after frame From; its frame, and Offset into it.
std::uint64_t FrameOf(const std::vector<TraceRecord>& events, std::string_view kind,
                      std::uint64_t from = 1) {
    const auto found = std::ranges::find_if(
        events, [&](const TraceRecord& e) { return e.kind == kind && e.frame >= from; });
    EXPECT_NE(found, events.end()) << kind << " after " << from << ", of " << [&events] {
        std::string kinds;
        for (const auto& e : events) {
            kinds += e.kind + "@" + std::to_string(e.frame) + " ";
        }
        return kinds;
    }();
    return found == events.end() ? 0 : found->frame;
}

TEST(TakeSeek, TheDemoSoughtToADelayAJoinAndADrawPlaysOnAsTheWholeTake) {
    TakeSeek take(test::DemoArchive::Path(tools::DemoSize::Small));
    SeedRandom(7);
    const auto straight = take.Straight("TO_1A_Full", 40 * 44100);
    const auto events = take.Events();
    const auto delay = std::ranges::find_if(events, [](const TraceRecord& e) {
        return e.kind == TraceKind::Delay && e.dueFrame > e.frame + 4410;
    });
    ASSERT_NE(delay, events.end());
    const std::uint64_t inDelay = (delay->frame + delay->dueFrame) / 2;
    for (const auto frame :
         {std::uint64_t{0}, inDelay, FrameOf(events, TraceKind::RecordStart, 44100),
          FrameOf(events, TraceKind::MemberStart, 20 * 44100), std::uint64_t{30 * 44100 + 17}}) {
        ExpectSame(straight, take.From(frame, kCompared), frame);
    }
    // Sought while paused: it stays paused there, and plays on from there.
    take.Take().Pause();
    ASSERT_TRUE(take.Take().Seek(inDelay));
    EXPECT_TRUE(take.Take().Paused());
    EXPECT_EQ(take.Take().Position(), inDelay);
    take.Take().Resume();
    EXPECT_EQ(take.Take().Position(), inDelay);
}

// Under Auto advance the take asks its families to finish and ends; a seek
// into the finish plays on to the same end, one past the end ends there.
TEST(TakeSeek, UnderAutoAdvanceASoughtTakeFinishesAsTheWholeTake) {
    TakeSeek take(test::DemoArchive::Path(tools::DemoSize::Small));
    const cli::AutoAdvanceScope autoAdvance(true);
    SeedRandom(11);
    const auto straight = take.Straight("TO_1A_Full", kOfflineCapFrames);
    const auto end = take.Take().EndFrame();
    ASSERT_TRUE(end.has_value());
    const auto finish = FrameOf(take.Events(), TraceKind::FinishRequest);
    for (const auto frame : {finish - 4410, finish + 100, *end - 1000}) {
        ExpectSame(straight, take.From(frame, kOfflineCapFrames), frame);
        EXPECT_EQ(take.Take().EndFrame(), end);
    }
    take.From(*end + 44100, kCompared);
    EXPECT_FALSE(take.Take().Playing());
}

// Under Auto advance a dry run finds where the take ends before it is heard;
// the take then plays from its start as the whole take does.
TEST(TakeSeek, UnderAutoAdvanceADryRunFindsTheEndAndTheTakePlaysOnUnchanged) {
    TakeSeek take(test::DemoArchive::Path(tools::DemoSize::Small));
    const cli::AutoAdvanceScope autoAdvance(true);
    SeedRandom(13);
    const auto straight = take.Straight("TO_1A_Full", kOfflineCapFrames);
    const auto end = take.Take().EndFrame();
    ASSERT_TRUE(end.has_value());
    take.Take().Start(*take.Take().CurrentTake());
    ASSERT_FALSE(take.Take().EndFrame().has_value());
    take.Take().FindEnd();
    EXPECT_EQ(take.Take().EndFrame(), end);
    EXPECT_EQ(take.Take().Position(), 0U);
    ExpectSame(straight, take.Render(kOfflineCapFrames), 0);
    EXPECT_EQ(take.Take().EndFrame(), end);
}

// A sequence that repeats without end: sought past a repeat, at a repeat.
TEST(TakeSeek, ASoughtTakePlaysOnAsTheWholeTakeAfterASequenceRepeat) {
    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    auto sequence = test::OnceSequence("SP_4", 10);
    sequence.loopCount = tools::S32(-1);
    sequence.families[0].startDelay = tools::F32(0.15F);
    sequence.sounds.push_back(test::OnceSound("SP_4_b", 11));
    sequence.families[0].members.push_back("SP_4_b");
    sequence.families[0].mode = 1;
    soundtrack.sequences = {sequence};
    soundtrack.bank.Header(10, 7, soundtrack.Constant(3000, 4000));
    soundtrack.bank.Header(11, 7, soundtrack.Constant(5000, -6000));
    TakeSeek take(soundtrack.Write(temp));
    SeedRandom(3);
    const auto straight = take.Straight("SP_4", 10 * 44100);
    const auto events = take.Events();
    const auto repeat = FrameOf(events, TraceKind::SequenceRepeat, 2 * 44100);
    for (const auto frame : {repeat, repeat + 1, repeat + 3 * 44100 / 2}) {
        ExpectSame(straight, take.From(frame, kCompared), frame);
    }
}

// Two families whose sum goes past full scale, so that the limiter acts at
// every join: off the block grid, the sought take still matches.
TEST(TakeSeek, ASoughtTakeMatchesWhereTheLimiterActs) {
    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    auto sequence = test::EndlessSequence("SP_4", 10);
    sequence.sounds.push_back(test::OnceSound("SP_4_b", 11));
    auto second = sequence.families[0];
    second.name = "g";
    second.members = {"SP_4_b"};
    second.soundDelay = tools::F32(0.05F);
    sequence.families.push_back(second);
    soundtrack.sequences = {sequence};
    soundtrack.bank.Header(10, 7, soundtrack.Constant(3001, 20000));
    soundtrack.bank.Header(11, 7, soundtrack.Constant(200, 21000));
    TakeSeek take(soundtrack.Write(temp));
    const auto straight = take.Straight("SP_4", 5 * 44100);
    ASSERT_NE(std::ranges::count(straight, std::int16_t{32767}), 0);
    for (const auto frame : {std::uint64_t{10007}, std::uint64_t{2 * 44100 + 333}}) {
        ExpectSame(straight, take.From(frame, kCompared), frame);
    }
}

// A tone whose pitch wobbles, so that every frame differs and a resampler's
// state shows in what it makes.
Samples Tone(std::size_t frames, std::uint32_t channels, std::uint32_t rate, double hz) {
    Samples samples(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double phase = 2 * M_PI * hz * t + 3 * std::sin(2 * M_PI * 3 * t);
        for (std::uint32_t c = 0; c < channels; ++c) {
            samples[i * channels + c] = static_cast<std::int16_t>(6000 * std::sin(phase + c));
        }
    }
    return samples;
}

std::vector<std::byte> Bytes(const Samples& samples) {
    std::vector<std::byte> bytes(2 * samples.size());
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<std::byte> Ogg(const Samples& samples, int channels, std::uint32_t rate) {
    std::vector<float> floats(samples.size());
    std::ranges::transform(samples, floats.begin(),
                           [](std::int16_t s) { return static_cast<float>(s) / 32768.0F; });
    return tools::EncodeOggVorbis(floats, channels, rate);
}

// Minutes into an endless take of Ogg, IMA ADPCM and PCM records at five
// rates (resampled passes continued, crossfaded to another rate, a record's
// own loop, random draws): the dry run of the seek, ahead and back, leaves
// every channel where the whole take has it, to the sample.
TEST(TakeSeek, ALongDrySeekOverEveryEncodingAndRatePlaysOnAsTheWholeTake) {
    test::TempFolder temp;
    test::SoundtrackArchive soundtrack;
    auto& bank = soundtrack.bank;
    const auto ogg = bank.Sample({.name = "ogg", .encoding = 4, .sampleRate = 22050, .channels = 2},
                                 Ogg(Tone(2 * 22050 + 17, 2, 22050, 330.0), 2, 22050));
    const auto pcm48 =
        bank.Sample({.name = "pcm48", .sampleRate = 48000}, Bytes(Tone(24000, 1, 48000, 550.0)));
    const auto ima = bank.Sample({.name = "ima", .encoding = 3, .sampleRate = 32000},
                                 tools::EncodeImaAdpcm(Tone(32005, 1, 32000, 440.0), 1));
    const auto pcm44 = bank.Sample({.name = "pcm44"}, Bytes(Tone(14700, 1, 44100, 660.0)));
    const auto pcm24 =
        bank.Sample({.name = "pcm24", .sampleRate = 24000}, Bytes(Tone(9001, 1, 24000, 250.0)));
    bank.Header(10, 7, bank.Seq({ogg, ogg, pcm48}));
    bank.Header(11, 7, ima);
    bank.Header(12, 7, bank.Random({pcm44, pcm24, ogg}));
    auto sequence = test::EndlessSequence("SP_4", 10);
    auto looped = test::OnceSound("SP_4_ima", 11);
    looped.values.loopCount = tools::S32(30);
    sequence.sounds.push_back(looped);
    sequence.sounds.push_back(test::OnceSound("SP_4_r", 12));
    auto second = sequence.families[0];
    second.name = "g";
    second.members = {"SP_4_ima"};
    second.soundDelay = tools::F32(0.3F);
    auto third = second;
    third.name = "h";
    third.members = {"SP_4_r"};
    third.startDelay = tools::F32(1.1F);
    third.soundDelay = tools::F32(0.0F);
    sequence.families.push_back(second);
    sequence.families.push_back(third);
    soundtrack.sequences = {sequence};
    TakeSeek take(soundtrack.Write(temp));
    SeedRandom(5);
    const auto straight = take.Straight("SP_4", 100 * 44100);
    for (const auto frame : {std::uint64_t{60 * 44100 + 333}, std::uint64_t{90 * 44100},
                             std::uint64_t{70 * 44100 + 1}}) {
        ExpectSame(straight, take.From(frame, kCompared), frame);
    }
}

} // namespace
} // namespace vorlane

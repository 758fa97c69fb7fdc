/*
 * Drives the output engine frame by frame on the offline device and compares the mix with sample
 * vectors worked out beforehand. Engine time starts at 0 with a new OfflineOutput and moves by the
 * number of frames rendered, so a test can state the exact frame of an end sync, timer, slide or
 * cut. Expected mixes are put together from ramps and constants with Joined, Slice and Constant,
 * while SyncLog and TimerLog note when callbacks ran. Sources are declared ahead of the output,
 * because locals are destroyed in reverse order and the engine must go first. The limiter is also
 * tested by itself, and the WAV writer against a file built by the test tools.
 */
#include "audio/output/AudioOutput.h"
#include "audio/output/Limiter.h"
#include "audio/output/WavFileWriter.h"
#include "tests/support/OutputFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/OggVorbisEncoder.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>

namespace vorlane {
namespace {

using audio::Handle;
using test::OfflineOutput;
using test::SyncLog;

// Mono 16-bit records in memory, kept alive for the test.
class Records {
public:
    Handle Add(const std::vector<std::int16_t>& samples, std::uint32_t rate = audio::kOutputRate) {
        files_.push_back({tools::WavFile16(1, rate, samples)});
        const Handle channel = files_.back().Open();
        EXPECT_NE(channel, 0U) << audio::ErrorGetCode();
        return channel;
    }

private:
    // A deque leaves its elements where they are when one is added at the end. An open channel
    // goes on using its file, so a vector that moved its elements while growing would not do.
    std::deque<tools::MemoryFile> files_;
};

std::vector<std::int16_t> Constant(std::size_t frames, std::int16_t value) {
    return std::vector<std::int16_t>(frames, value);
}

// Nothing is checked here: from + count must not pass the end of samples.
std::vector<std::int16_t> Slice(const std::vector<std::int16_t>& samples, std::size_t from,
                                std::size_t count) {
    const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(from);
    return {begin, begin + static_cast<std::ptrdiff_t>(count)};
}

std::vector<std::int16_t> Joined(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The error code belongs to the latest call, so it is read straight after the call it is about.
// The first checks run with no engine at all, which is why a play fails with kErrorInit rather
// than kErrorHandle.
TEST(OutputEngine, EachCallReportsItsOwnError) {
    EXPECT_FALSE(audio::ChannelPlay(1, true));
    EXPECT_EQ(audio::ErrorGetCode(), audio::kErrorInit);
    EXPECT_FALSE(audio::Init(7, audio::kOutputRate, 0));
    EXPECT_EQ(audio::ErrorGetCode(), audio::kErrorDevice);
    EXPECT_FALSE(audio::Init(audio::kDeviceOffline, 48000, 0));
    EXPECT_EQ(audio::ErrorGetCode(), audio::kErrorIllegalParam);
    {
        Records records; // outlives the engine, which closes its files at Free
        OfflineOutput output;
        EXPECT_FALSE(audio::Init(audio::kDeviceOffline, audio::kOutputRate, 0));
        EXPECT_EQ(audio::ErrorGetCode(), audio::kErrorAlready);
        EXPECT_FALSE(audio::ChannelStop(12345));
        EXPECT_EQ(audio::ErrorGetCode(), audio::kErrorHandle);
        // This call returns the flags themselves, and 0 is a valid set of flags, so failure is
        // reported as all bits set.
        EXPECT_EQ(audio::ChannelFlags(12345, 0, 0), 0xFFFFFFFFU);

        const Handle channel = records.Add(test::Ramp(10));
        // The argument is evaluated before the body runs, so the code returned is the one left by
        // the call under test.
        const auto illegal = [&](bool result) {
            EXPECT_FALSE(result);
            return audio::ErrorGetCode();
        };
        EXPECT_EQ(illegal(audio::ChannelSetAttribute(channel, 99, 1)), audio::kErrorIllegalParam);
        EXPECT_EQ(illegal(audio::ChannelSetAttribute(channel, audio::kAttribVolume, -0.5F)),
                  audio::kErrorIllegalParam);
        // A slide target of -1 is legal and means fade out and stop; -2 is below that and is
        // refused.
        EXPECT_EQ(illegal(audio::ChannelSlideAttribute(channel, audio::kAttribVolume, -2, 10)),
                  audio::kErrorIllegalParam);
        EXPECT_EQ(illegal(audio::ChannelSetSync(channel, 1, 0, SyncLog::Proc, nullptr) != 0),
                  audio::kErrorIllegalParam);
        EXPECT_EQ(illegal(audio::ChannelRemoveSync(channel, 999)), audio::kErrorHandle);
        EXPECT_EQ(illegal(audio::ChannelPause(channel)), audio::kErrorNotPlaying);
        EXPECT_EQ(illegal(audio::TimerRemove(999)), audio::kErrorHandle);
        // Three samples are one and a half stereo frames, and a render takes whole frames.
        std::vector<std::int16_t> odd(3);
        EXPECT_EQ(illegal(audio::RenderOffline(odd)), audio::kErrorIllegalParam);

        // A successful call clears the code: the failure just above left kErrorIllegalParam, and
        // kOk must replace it.
        EXPECT_TRUE(audio::ChannelPlay(channel, true));
        EXPECT_EQ(audio::ErrorGetCode(), audio::kOk);
    }
    // The end of the block destroyed the output and with it the engine, so there is nothing left
    // to free.
    EXPECT_FALSE(audio::Free());
    EXPECT_EQ(audio::ErrorGetCode(), audio::kErrorInit);
}

TEST(OutputEngine, RenderOfflineNeedsTheOfflineDevice) {
    ASSERT_TRUE(audio::Init(audio::kDeviceNull, audio::kOutputRate, 0));
    // Twenty samples are ten whole frames, so the refusal comes from the device and not from the
    // size of the buffer.
    std::vector<std::int16_t> out(20);
    EXPECT_FALSE(audio::RenderOffline(out));
    EXPECT_EQ(audio::ErrorGetCode(), audio::kErrorNotAvailable);
    EXPECT_TRUE(audio::Free());
}

// The user pointer is the address of a Handle, not the handle itself, so that variable must still
// exist when the timer fires.
void StartChannel(audio::TimerHandle /*timer*/, void* channel) {
    audio::ChannelPlay(*static_cast<Handle*>(channel), true);
}

// What a callback does happens at its own frame: a channel started by a timer
// at frame 5000 sounds from frame 5000 and ends at 5000 + its length.
TEST(OutputEngine, EndSyncsAndTimerStartsHappenAtTheirExactFrames) {
    Records records;
    OfflineOutput output;
    const auto first = test::Ramp(1234);
    const auto second = test::Ramp(777, 9);
    Handle a = records.Add(first);
    Handle b = records.Add(second);
    SyncLog endsA;
    SyncLog endsB;
    audio::ChannelSetSync(a, audio::kSyncEnd, 0, SyncLog::Proc, &endsA);
    audio::ChannelSetSync(b, audio::kSyncEnd, 0, SyncLog::Proc, &endsB);
    audio::ChannelPlay(a, true);
    audio::TimerSet(5000, StartChannel, &b);

    // One call covers all 7000 frames, so the end at 1234, the start at 5000 and the end at 5000 +
    // 777 = 5777 fall inside a render rather than at its edge.
    const auto left = test::Side(OfflineOutput::Render(7000), 0);
    EXPECT_EQ(endsA.frames, std::vector<std::uint64_t>{1234});
    EXPECT_EQ(endsB.frames, std::vector<std::uint64_t>{5777});
    EXPECT_EQ(left, Joined({first, Constant(5000 - 1234, 0), second, Constant(7000 - 5777, 0)}));
}

TEST(OutputEngine, LoopFlagRepeatsWithoutAGapAndSyncsAtEveryEnd) {
    Records records;
    OfflineOutput output;
    const auto ramp = test::Ramp(1000);
    const Handle channel = records.Add(ramp);
    SyncLog ends;
    audio::ChannelSetSync(channel, audio::kSyncEnd, 0, SyncLog::Proc, &ends);
    audio::ChannelInfo info{};
    audio::ChannelGetInfo(channel, &info);
    // A mask of all ones replaces the whole set of flags, so the present ones are read first and
    // put back with the loop bit. The result shows that the new channel had no other flag set.
    EXPECT_EQ(audio::ChannelFlags(channel, info.flags | audio::kChannelFlagLoop, 0xFFFFFFFFU),
              audio::kChannelFlagLoop);
    audio::ChannelPlay(channel, true);

    // None of 1000, 2000 and 3000 is a multiple of 333, so the joins are not lined up with the
    // render's block size.
    const auto looped = test::Side(OfflineOutput::Render(3500, 333), 0);
    EXPECT_EQ(looped, Joined({ramp, ramp, ramp, Slice(ramp, 0, 500)}));
    EXPECT_EQ(ends.frames, (std::vector<std::uint64_t>{1000, 2000, 3000}));

    // Without the flag the pass under way is the last.
    EXPECT_EQ(audio::ChannelFlags(channel, 0, audio::kChannelFlagLoop), 0U);
    // The flag is cleared 500 frames into the fourth pass. The other 500 frames still play, the
    // end comes at 4000 and silence follows.
    const auto last = test::Side(OfflineOutput::Render(1000), 0);
    EXPECT_EQ(last, Joined({Slice(ramp, 500, 500), Constant(500, 0)}));
    EXPECT_EQ(ends.frames, (std::vector<std::uint64_t>{1000, 2000, 3000, 4000}));
}

// The record change a sound makes at an end sync: stop the old channel, move
// the sync, play the next from its start.
struct RecordChange {
    Handle current;
    Handle next;
    Handle sync;
    SyncLog ends;

    // Runs at the end of each record. The first time, next holds a handle and the change is made;
    // the second time next is 0 and the end is just logged. The struct's own address is the user
    // pointer of the new sync, so it must not move or go away while a sync is set.
    static void Proc(Handle sync, Handle channel, std::uint32_t data, void* user) {
        auto& self = *static_cast<RecordChange*>(user);
        // SyncLog::Proc expects a SyncLog as its user pointer, so it gets the member and not the
        // whole struct.
        SyncLog::Proc(sync, channel, data, &self.ends);
        if (self.next == 0) {
            return;
        }
        audio::ChannelStop(channel);
        audio::ChannelRemoveSync(channel, sync);
        audio::StreamFree(channel);
        // Taking the handle and leaving 0 in one step makes the change happen once. The sync is
        // then set before the play, so that the end of the new record cannot be missed.
        self.current = std::exchange(self.next, 0);
        self.sync = audio::ChannelSetSync(self.current, audio::kSyncEnd, 0, Proc, &self);
        audio::ChannelPlay(self.current, true);
    }
};

TEST(OutputEngine, RecordChangeFromAnEndSyncIsSampleExact) {
    Records records;
    OfflineOutput output;
    const auto first = test::Ramp(1500);
    const auto second = test::Ramp(900, 5000, 3);
    // The sync field starts as 0 because setting the sync needs the address of the finished
    // struct.
    RecordChange change{records.Add(first), records.Add(second), 0, {}};
    change.sync =
        audio::ChannelSetSync(change.current, audio::kSyncEnd, 0, RecordChange::Proc, &change);
    audio::ChannelPlay(change.current, true);

    const auto left = test::Side(OfflineOutput::Render(3000, 256), 0);
    // The first record has already ended when it is stopped, so no fade may be left over: a tail
    // would be added to the opening samples of the second. The ends are at 1500 and 1500 + 900 =
    // 2400.
    EXPECT_EQ(left, Joined({first, second, Constant(600, 0)}));
    EXPECT_EQ(change.ends.frames, (std::vector<std::uint64_t>{1500, 2400}));
}

// The pause cuts the channel mid-signal: it fades out over kCutFadeFrames.
TEST(OutputEngine, PauseKeepsThePositionAndPlayResumes) {
    Records records;
    OfflineOutput output;
    const auto ramp = test::Ramp(2000);
    const Handle channel = records.Add(ramp);
    SyncLog ends;
    audio::ChannelSetSync(channel, audio::kSyncEnd, 0, SyncLog::Proc, &ends);
    audio::ChannelPlay(channel, true);
    auto left = test::Side(OfflineOutput::Render(700), 0);
    EXPECT_TRUE(audio::ChannelPause(channel));
    const auto paused = test::Side(OfflineOutput::Render(300), 0);
    // Passing false goes on from the kept position; true would start the record again.
    EXPECT_TRUE(audio::ChannelPlay(channel, false));
    const auto resumed = test::Side(OfflineOutput::Render(1400), 0);

    EXPECT_EQ(left, Slice(ramp, 0, 700));
    // The opening kCutFadeFrames still hold the fade and are left out; what follows must be
    // silent. This needs a fade shorter than the 300 frames rendered.
    EXPECT_EQ(Slice(paused, audio::kCutFadeFrames, 300 - audio::kCutFadeFrames),
              Constant(300 - audio::kCutFadeFrames, 0));
    // The record goes on at sample 700, so the samples heard during the fade do not count as
    // played. The end comes at 700 + 300 paused + 1300 remaining = 2300.
    EXPECT_EQ(resumed, Joined({Slice(ramp, 700, 1300), Constant(100, 0)}));
    EXPECT_EQ(ends.frames, std::vector<std::uint64_t>{2300});
}

enum class Cut { Stop, Pause, Free };

// Stopped, paused or freed mid-signal, a channel fades out linearly over
// about 5 ms instead of dropping to 0; it counts as stopped at once (no end
// sync) and a stopped or paused one resumes where it was cut.
TEST(OutputEngine, ACutChannelFadesOutInsteadOfClicking) {
    for (const Cut cut : {Cut::Stop, Cut::Pause, Cut::Free}) {
        Records records;
        OfflineOutput output;
        // A constant signal makes any change in the mix the work of the fade.
        const Handle channel = records.Add(Constant(5000, 16000));
        SyncLog ends;
        audio::ChannelSetSync(channel, audio::kSyncEnd, 0, SyncLog::Proc, &ends);
        audio::ChannelPlay(channel, true);
        OfflineOutput::Render(1000);
        if (cut == Cut::Stop) {
            audio::ChannelStop(channel);
        } else if (cut == Cut::Pause) {
            audio::ChannelPause(channel);
        } else {
            // The handle is gone after this, yet the fade must still be heard, so the engine has
            // to keep what it needs for it.
            audio::StreamFree(channel);
        }
        const auto left = test::Side(OfflineOutput::Render(1000, 100), 0);
        // At 44100 Hz a fade of about 5 ms is some 220 frames, so 16000 falls by about 73 a frame.
        // The tolerance of 80 is just over one such step.
        EXPECT_NEAR(left[0], 16000, 80);
        EXPECT_NEAR(left[audio::kCutFadeFrames / 2], 8000, 80);
        for (std::size_t i = 1; i < audio::kCutFadeFrames; ++i) {
            ASSERT_LE(left[i], left[i - 1]);
            ASSERT_LE(left[i - 1] - left[i], 80) << i;
        }
        EXPECT_LE(left[audio::kCutFadeFrames - 1], 80);
        EXPECT_EQ(Slice(left, audio::kCutFadeFrames, 1000 - audio::kCutFadeFrames),
                  Constant(1000 - audio::kCutFadeFrames, 0));
        EXPECT_TRUE(ends.frames.empty());
        if (cut != Cut::Free) {
            audio::ChannelPlay(channel, false);
            OfflineOutput::Render(5000);
            // 1000 frames played before the cut and 1000 passed after it, so the remaining 4000
            // end at 2000 + 4000 = 6000.
            EXPECT_EQ(ends.frames, std::vector<std::uint64_t>{6000});
        }
    }
}

TEST(OutputEngine, VolumeSlideIsLinearInEngineTimeAndReachesItsTarget) {
    Records records;
    OfflineOutput output;
    const Handle channel = records.Add(Constant(10000, 16000));
    audio::ChannelPlay(channel, true);
    EXPECT_TRUE(
        audio::ChannelSlideAttribute(channel, audio::kAttribVolume, 0.5F, 100)); // 4410 frames
    const auto left = test::Side(OfflineOutput::Render(6000), 0);
    EXPECT_EQ(left[0], 16000);
    // Halfway through the 4410 frames the volume is 0.75, and 16000 * 0.75 = 12000. From frame
    // 4410 on, the level must be exactly 8000.
    EXPECT_NEAR(left[2205], 12000, 1);
    EXPECT_TRUE(std::all_of(left.begin() + 4410, left.end(), [](auto s) { return s == 8000; }));
}

TEST(OutputEngine, FadeToMinusOneSilencesThenStopsWithoutEndSync) {
    Records records;
    OfflineOutput output;
    const Handle channel = records.Add(Constant(10000, 16000));
    SyncLog ends;
    audio::ChannelSetSync(channel, audio::kSyncEnd, 0, SyncLog::Proc, &ends);
    audio::ChannelPlay(channel, true);
    OfflineOutput::Render(100);
    audio::ChannelSlideAttribute(channel, audio::kAttribVolume, -1, 50); // 2205 frames
    // The record would end at frame 10000 and this render goes on to 12100, so an empty log proves
    // that the channel was stopped and did not just have time left.
    const auto left = test::Side(OfflineOutput::Render(12000), 0);
    // Half of the level is left at half of the time, so the fade runs down to 0 and not on towards
    // -1, which would give silence here already.
    EXPECT_NEAR(left[1102], 8000, 8);
    EXPECT_TRUE(std::all_of(left.begin() + 2205, left.end(), [](auto s) { return s == 0; }));
    EXPECT_TRUE(ends.frames.empty());
    EXPECT_FALSE(audio::ChannelPause(channel));
    EXPECT_EQ(audio::ErrorGetCode(), audio::kErrorNotPlaying);
}

// A silence record stopped with a fade and played again before the fade is
// over must still end: its end is what moves the sound on.
TEST(OutputEngine, RestartDuringAFadeToMinusOneKeepsTheChannelPlaying) {
    Records records;
    OfflineOutput output;
    const Handle channel = records.Add(Constant(4000, 0));
    SyncLog ends;
    audio::ChannelSetSync(channel, audio::kSyncEnd, 0, SyncLog::Proc, &ends);
    audio::ChannelPlay(channel, true);
    audio::ChannelSlideAttribute(channel, audio::kAttribVolume, -1, 100);
    OfflineOutput::Render(1000);
    audio::ChannelPlay(channel, true);
    OfflineOutput::Render(6000);
    // The fade would be over at frame 4410, and the restarted record ends at 1000 + 4000 = 5000.
    // If the restart left the pending stop in place, the channel would stop first and no end would
    // be logged.
    EXPECT_EQ(ends.frames, std::vector<std::uint64_t>{5000});
}

struct TimerLog {
    std::vector<std::pair<audio::TimerHandle, std::uint64_t>> fired;
    bool chain = false;

    static void Proc(audio::TimerHandle timer, void* user) {
        auto& self = *static_cast<TimerLog*>(user);
        self.fired.emplace_back(timer, audio::EngineTime());
        // The flag is cleared before the new timer is set, so one timer is added. Otherwise each
        // would set another for the same frame and time could not move on.
        if (std::exchange(self.chain, false)) {
            audio::TimerSet(audio::EngineTime(), Proc, user); // due at once: same frame
        }
    }
};

TEST(OutputEngine, TimersFireAtTheirFrameInOrderAndCanBeRemoved) {
    OfflineOutput output;
    TimerLog log;
    // The timers are set out of order, 2999 before 300, so the log shows that they fire by frame
    // and not by the order of the calls.
    const auto late = audio::TimerSet(2999, TimerLog::Proc, &log);
    const auto removed = audio::TimerSet(1500, TimerLog::Proc, &log);
    const auto early = audio::TimerSet(300, TimerLog::Proc, &log);
    EXPECT_TRUE(audio::TimerRemove(removed));
    OfflineOutput::Render(1000);
    // The timer for frame 300 has fired by now, so the next one to run, the one set for the past,
    // is the one that chains.
    log.chain = true;
    const auto past = audio::TimerSet(10, TimerLog::Proc, &log); // already passed: runs at once
    OfflineOutput::Render(3000);
    ASSERT_EQ(log.fired.size(), 4U);
    EXPECT_EQ(log.fired[0], std::pair(early, std::uint64_t{300}));
    EXPECT_EQ(log.fired[1], std::pair(past, std::uint64_t{1000}));
    EXPECT_EQ(log.fired[2].second, 1000U); // set by the timer before it, for its own frame
    EXPECT_EQ(log.fired[3], std::pair(late, std::uint64_t{2999}));
    EXPECT_FALSE(audio::TimerRemove(late)); // it has run
}

// Reports the end with no bytes delivered, which makes a stream of length 0.
std::uint32_t EndAtOnce(Handle /*channel*/, void* /*buffer*/, std::uint32_t /*length*/,
                        void* /*user*/) {
    return audio::kStreamProcEnd;
}

void RestartEndlessly(Handle /*sync*/, Handle channel, std::uint32_t /*data*/, void* user) {
    ++*static_cast<int*>(user);
    audio::ChannelPlay(channel, true);
}

// Empty streams end at the frame they start; looping them or restarting them
// from their own end sync must not spin the render forever.
TEST(OutputEngine, EmptyStreamsNeverHangTheRender) {
    OfflineOutput output;
    const Handle looping =
        audio::StreamCreate(audio::kOutputRate, 1, audio::kChannelFlagLoop, EndAtOnce, nullptr);
    SyncLog ends;
    audio::ChannelSetSync(looping, audio::kSyncEnd, 0, SyncLog::Proc, &ends);
    audio::ChannelPlay(looping, true);
    OfflineOutput::Render(500);
    // The loop flag must not turn an empty stream into endless passes: one end is reported, at
    // frame 0.
    EXPECT_EQ(ends.frames, std::vector<std::uint64_t>{0});

    const Handle restarted = audio::StreamCreate(audio::kOutputRate, 1, 0, EndAtOnce, nullptr);
    int restarts = 0;
    audio::ChannelSetSync(restarted, audio::kSyncEnd, 0, RestartEndlessly, &restarts);
    audio::ChannelPlay(restarted, true);
    OfflineOutput::Render(100);
    // The restarts are really carried out, more than 100 of them in 100 frames, and the render
    // still returns: engine time stands at 500 + 100 = 600.
    EXPECT_GT(restarts, 100);
    EXPECT_EQ(audio::EngineTime(), 600U);
}

// One scenario with every moving part: Ogg and resampled PCM, a loop, slides,
// a timer start and a record change from a sync.
std::vector<std::int16_t> RenderScenario() {
    std::vector<float> noise(2 * 30000);
    // The fixed seed and the wrapping unsigned arithmetic give the same noise in each run. The
    // shift leaves 24 bits, which a float holds exactly, so the samples lie from -0.5 up to just
    // under 0.5.
    std::uint32_t seed = 1;
    for (float& sample : noise) {
        seed = seed * 1664525U + 1013904223U;
        sample = static_cast<float>(seed >> 8U) / 16777216.0F - 0.5F;
    }
    // 30000 frames at 48000 Hz last about 27560 output frames, so the music has to be resampled
    // and wraps around within the first render.
    tools::MemoryFile ogg{tools::EncodeOggVorbis(noise, 2, 48000)};
    Records records;
    OfflineOutput output;
    const Handle music = ogg.Open();
    audio::ChannelFlags(music, audio::kChannelFlagLoop, audio::kChannelFlagLoop);
    // The volume is set to 0 before the play, so the slide rises from silence and nothing is heard
    // at full level first.
    audio::ChannelSetAttribute(music, audio::kAttribVolume, 0);
    audio::ChannelPlay(music, true);
    audio::ChannelSlideAttribute(music, audio::kAttribVolume, 0.7F, 300);
    Handle later = records.Add(test::Ramp(9000, 3, 11), 22050);
    audio::TimerSet(12345, StartChannel, &later);
    RecordChange change{records.Add(test::Ramp(7000)), records.Add(test::Ramp(5000, 7, 5)), 0, {}};
    change.sync =
        audio::ChannelSetSync(change.current, audio::kSyncEnd, 0, RecordChange::Proc, &change);
    audio::ChannelPlay(change.current, true);
    auto out = OfflineOutput::Render(40000, 4096);
    audio::ChannelSlideAttribute(music, audio::kAttribVolume, -1, 200);
    const auto tail = OfflineOutput::Render(20000, 777);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(OutputEngine, OfflineRendersOfTheSameCallsAreIdentical) {
    const auto first = RenderScenario();
    const auto second = RenderScenario();
    // Two silent renders would be equal too, so this makes sure there is something to compare.
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](auto s) { return s != 0; }));
    EXPECT_EQ(first, second);
}

std::vector<float> Sine(std::size_t frames, float peak) {
    std::vector<float> stereo(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float sample = peak * std::sin(static_cast<float>(i) * 0.05F);
        stereo[2 * i] = sample;
        // The right side is inverted and half as loud, so swapped sides or a gain applied to one
        // side alone would show.
        stereo[2 * i + 1] = -0.5F * sample;
    }
    return stereo;
}

std::vector<std::int16_t> Plain(std::span<const float> mix) {
    std::vector<std::int16_t> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        out[i] = static_cast<std::int16_t>(std::lround(mix[i] * 32768.0F));
    }
    return out;
}

// A mix within full scale is the plain sum to the bit, however it is cut into
// calls; one beyond it stays within full scale, keeps its sign and shape, and
// is the plain sum again once the gain has recovered.
TEST(OutputEngine, LimiterLeavesAMixWithinFullScaleAndLimitsOnlyOvers) {
    const auto quiet = Sine(3000, 0.95F);
    audio::Limiter limiter;
    std::vector<std::int16_t> out(quiet.size());
    for (std::size_t at = 0; at < quiet.size(); at += 2 * 100) {
        limiter.Process(std::span(quiet).subspan(at, 200), std::span(out).subspan(at, 200));
    }
    EXPECT_EQ(out, Plain(quiet));

    auto loud = Sine(512, 1.5F);
    const auto after = Sine(4000, 0.5F);
    loud.insert(loud.end(), after.begin(), after.end());
    out.assign(loud.size(), 0);
    for (std::size_t at = 0; at < loud.size(); at += 2 * 256) {
        // The 9024 samples do not divide evenly by 512; the last call gets 320.
        const std::size_t count = std::min<std::size_t>(2 * 256, loud.size() - at);
        limiter.Process(std::span(loud).subspan(at, count), std::span(out).subspan(at, count));
    }
    std::int16_t peak = 0;
    for (std::size_t i = 0; i < 2 * 512; ++i) {
        // A sample of 49152 forced into 16 bits would come out as -16384, and the product with its
        // source would be negative.
        EXPECT_TRUE(loud[i] * static_cast<float>(out[i]) >= 0.0F) << i; // no wrap-around
        peak = std::max(peak, out[i]);
    }
    // Limiting must not take off more than is needed, so the peak stays close to full scale.
    EXPECT_GE(peak, 32000);
    const auto tail = std::span(loud).last(2 * 1000);
    // The last 1000 frames begin 3000 frames after the loud part, and by then the gain must be
    // back at exactly 1.
    EXPECT_EQ(std::vector(out.end() - 2000, out.end()), Plain(tail));

    const std::vector<float> broken = {NAN, NAN, INFINITY, -INFINITY};
    // The output is filled with 1 beforehand, so the zeros must have been written by Process. A
    // new limiter keeps the gain left by the earlier signal out of the result.
    std::vector<std::int16_t> limited(broken.size(), 1);
    audio::Limiter().Process(broken, limited);
    EXPECT_EQ(limited, std::vector<std::int16_t>(4, 0));
}

TEST(OutputEngine, WavFileWriterStoresTheRenderWithItsSizes) {
    test::TempFolder folder;
    const auto path = folder.Path("render.wav");
    std::vector<std::int16_t> rendered;
    {
        Records records;
        OfflineOutput output;
        audio::ChannelPlay(records.Add(test::Ramp(3000)), true);
        audio::WavFileWriter writer(path);
        for (int part = 0; part < 3; ++part) {
            // The writer gets the render in three parts, so the sizes in the header have to cover
            // all the writes and not the last one.
            const auto chunk = OfflineOutput::Render(1000);
            writer.Write(chunk);
            rendered.insert(rendered.end(), chunk.begin(), chunk.end());
        }
        writer.Finish();
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    // Despite its name this is the whole expected file, samples included. The sizes are asserted
    // first because std::equal walks the second range without knowing its end.
    const auto header = tools::WavFile16(2, audio::kOutputRate, rendered);
    ASSERT_EQ(bytes.size(), header.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), header.begin(),
                           [](char a, std::byte b) { return static_cast<std::byte>(a) == b; }));
    // The folder does not exist, so the file cannot be created and the constructor itself must
    // throw.
    EXPECT_THROW(audio::WavFileWriter(folder.Path("missing/x.wav")), std::runtime_error);
}

} // namespace
} // namespace vorlane

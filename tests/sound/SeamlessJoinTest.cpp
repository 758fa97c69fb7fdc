#include "sound/Sound.h"
#include "tests/audio/ImaReference.h"
#include "tests/sound/PlaybackFixture.h"
#include "tools/writers/ImaAdpcmEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace vorlane {
namespace {

// A sine whose period is a whole number of frames at every rate below, so
// that pieces of whole periods join into one sine in any order.
constexpr std::size_t kPeriod = 50;
constexpr double kAmplitude = 16000.0;
// Piece lengths: whole periods, whose lengths at the output rate are not
// whole frames at most rates.
constexpr std::array<std::size_t, 3> kPieces{37 * kPeriod, 53 * kPeriod, 29 * kPeriod};
constexpr std::size_t kAround = 300; // frames either side of a join

std::vector<std::int16_t> SinePiece(std::size_t frames) {
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[i] = static_cast<std::int16_t>(std::lround(
            kAmplitude * std::sin(2 * std::numbers::pi * static_cast<double>(i % kPeriod) /
                                  static_cast<double>(kPeriod))));
    }
    return samples;
}

struct Deviation {
    double steady = 0; // largest away from the joins
    double joins = 0;  // largest near a join
};

// Compares the mix with the ideal sine of frequency at the output rate, found
// at the lag that fits the steady part best (the resampler's constant delay).
Deviation Measure(const std::vector<std::int16_t>& mix, double frequency,
                  const std::vector<std::size_t>& joins, std::size_t length) {
    const auto error = [&](std::size_t lag, std::size_t frame) {
        const double ideal =
            kAmplitude * std::sin(2 * std::numbers::pi * frequency *
                                  static_cast<double>(frame - lag) / audio::kOutputRate);
        return std::abs(mix[frame] - ideal);
    };
    const std::size_t fitFrom = joins.front() - 700;
    const auto fitError = [&](std::size_t lag) {
        double worst = 0;
        for (std::size_t frame = fitFrom; frame < fitFrom + 400; ++frame) {
            worst = std::max(worst, error(lag, frame));
        }
        return worst;
    };
    std::size_t lag = 0;
    for (std::size_t candidate = 1; candidate < 600; ++candidate) {
        lag = fitError(candidate) < fitError(lag) ? candidate : lag;
    }
    Deviation found;
    for (std::size_t frame = lag + kAround + 200; frame + kAround + 200 < lag + length; ++frame) {
        const bool nearJoin = std::ranges::any_of(joins, [&](std::size_t join) {
            return frame + kAround > join + lag && frame < join + lag + kAround;
        });
        double& worst = nearJoin ? found.joins : found.steady;
        worst = std::max(worst, error(lag, frame));
    }
    return found;
}

struct Shape {
    const char* name;
    std::function<std::uint32_t(tools::BankWriter&, const std::vector<std::uint32_t>&)> item;
    std::int32_t loops;
    std::vector<std::size_t> order; // of the pieces played
};

// Pieces of the sine at rate as records of the encoding.
struct Pieces {
    std::uint32_t rate;
    std::uint32_t encoding;

    std::vector<std::byte> Stored(std::size_t piece) const {
        const auto samples = SinePiece(kPieces[piece]);
        return encoding == 1 ? test::PcmBytes(samples) : tools::EncodeImaAdpcm(samples, 1);
    }
    // What a piece decodes to.
    std::vector<std::int16_t> Decoded(std::size_t piece) const {
        auto samples = SinePiece(kPieces[piece]);
        if (encoding == 3) {
            const auto codes = test::ReferenceDecode(Stored(piece), 1);
            std::ranges::copy(codes, samples.begin() + tools::kImaPrefixFrames);
        }
        return samples;
    }
    std::uint32_t Add(test::PlaybackFixture& playback, std::vector<std::byte> data) const {
        const tools::BankSample sample{.name = "p" + std::to_string(playback.bank.Build().size()),
                                       .encoding = encoding,
                                       .sampleRate = rate};
        return playback.bank.Sample(sample, data);
    }
};

// Plays the item that makeItem adds to the bank with the loop count; returns
// the mix and notes the sound's end.
std::vector<std::int16_t> Play(const std::function<std::uint32_t(test::PlaybackFixture&)>& makeItem,
                               std::int32_t loops, std::size_t frames,
                               std::vector<std::uint64_t>& ends) {
    test::PlaybackFixture playback;
    test::EndCounter counter;
    auto& sound =
        playback.AddSound({.name = "s",
                           .soundId = 1,
                           .projectId = 9,
                           .values = {.volume = tools::F32(0), .loopCount = tools::S32(loops)}});
    sound.OnEnd.Bind(counter, &test::EndCounter::OnEnd);
    playback.bank.Header(1, 9, makeItem(playback));
    playback.LoadBank();
    sound.Play();
    auto mix = playback.Render(frames);
    ends = counter.frames;
    return mix;
}

// Consecutive pieces of one sine, stored at other rates than the output's,
// play as one sine, whether the next piece comes from a group, a multiple
// group or the record's own loop flag, PCM or IMA ADPCM: the mix is what one
// record holding the pieces back to back gives, and it ends where that one
// does. For PCM, at every join the mix is as close to the ideal sine as
// anywhere else.
TEST(SeamlessJoinTest, PiecesOfOneSineJoinWithoutAClickAtEveryRate) {
    const std::vector<Shape> shapes{
        {"sequential group",
         [](tools::BankWriter& bank, const auto& r) {
             return bank.Seq({r[0], r[1], r[2]});
         },
         0,
         {0, 1, 2}},
        {"record repeating through its loop flag",
         [](tools::BankWriter& /*bank*/, const auto& r) { return r[1]; },
         2,
         {1, 1, 1}},
        {"multiple group",
         [](tools::BankWriter& bank, const auto& r) {
             return bank.Multiple({r[0], r[1], r[2]});
         },
         1,
         {0, 1, 2, 2}},
    };
    for (const std::uint32_t rate : {22050U, 24000U, 32000U, 48000U}) {
        for (const std::uint32_t encoding : {1U, 3U}) {
            const Pieces pieces{rate, encoding};
            for (const auto& shape : shapes) {
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz, encoding " << encoding << ", " << shape.name);
                std::size_t input = 0;
                std::vector<std::size_t> joins;
                std::vector<std::int16_t> whole;
                for (const auto piece : shape.order) {
                    input += kPieces[piece];
                    joins.push_back(input * audio::kOutputRate / rate);
                    const auto decoded = pieces.Decoded(piece);
                    whole.insert(whole.end(), decoded.begin(), decoded.end());
                }
                const std::size_t length = joins.back();
                joins.pop_back();

                std::vector<std::uint64_t> ends;
                const auto mix = Play(
                    [&](test::PlaybackFixture& playback) {
                        std::vector<std::uint32_t> records;
                        for (std::size_t i = 0; i < kPieces.size(); ++i) {
                            records.push_back(pieces.Add(playback, pieces.Stored(i)));
                        }
                        return shape.item(playback.bank, records);
                    },
                    shape.loops, length + 2000, ends);
                std::vector<std::uint64_t> wholeEnds;
                const auto one = Play(
                    [&](test::PlaybackFixture& playback) {
                        return Pieces{rate, 1}.Add(playback, test::PcmBytes(whole));
                    },
                    0, length + 2000, wholeEnds);

                EXPECT_EQ(ends, wholeEnds);
                int worst = 0;
                for (std::size_t i = 0; i < mix.size(); ++i) {
                    worst = std::max(worst, std::abs(mix[i] - one[i]));
                }
                EXPECT_LE(worst, 2);
                if (encoding == 1) {
                    const auto deviation = Measure(mix, rate / double{kPeriod}, joins, length);
                    EXPECT_LT(deviation.steady, 3.0);
                    EXPECT_LE(deviation.joins, deviation.steady + 1.0);
                }
            }
        }
    }
}

// A record of a sine that goes on from the time before it, in the format given.
struct Format {
    std::uint32_t rate;
    std::uint32_t channels;
    std::size_t frames; // whole frames at the output rate
};

// A sequential group whose records change rate or channel count, holding
// consecutive pieces of one sine, plays the sine: at every change the mix
// crossfades from one signal to the next, and each pass ends where its own
// length puts it. Where the rate changes, the two bands meet within a few
// steps of the ideal sine (-70 dBFS; joined hard, -17 to -38 dBFS).
TEST(SeamlessJoinTest, ChangesOfRateOrChannelCountCrossfade) {
    constexpr double kFrequency = 441.0;
    const std::vector<std::vector<Format>> groups{
        {{22050, 1, 2205}, {48000, 1, 4800}, {22050, 1, 2205}},
        {{22050, 1, 2205}, {22050, 2, 2205}, {22050, 1, 2205}},
        {{48000, 2, 4800}, {24000, 1, 2400}, {32000, 2, 3200}},
    };
    for (const auto& formats : groups) {
        SCOPED_TRACE(testing::Message() << formats[0].rate << " Hz, then " << formats[1].rate
                                        << " Hz, " << formats[1].channels << " channels");
        std::vector<std::uint64_t> ends;
        double start = 0;
        const auto mix = Play(
            [&](test::PlaybackFixture& playback) {
                std::vector<std::uint32_t> records;
                for (const auto& format : formats) {
                    std::vector<std::int16_t> samples;
                    for (std::size_t i = 0; i < format.frames; ++i) {
                        const double time = start + static_cast<double>(i) / format.rate;
                        samples.insert(
                            samples.end(), format.channels,
                            static_cast<std::int16_t>(std::lround(
                                kAmplitude * std::sin(2 * std::numbers::pi * kFrequency * time))));
                    }
                    start += static_cast<double>(format.frames) / format.rate;
                    const tools::BankSample sample{.name = "p" + std::to_string(records.size()),
                                                   .sampleRate = format.rate,
                                                   .channels = format.channels};
                    records.push_back(playback.bank.Sample(sample, test::PcmBytes(samples)));
                }
                return playback.bank.Seq(records);
            },
            0, 20000, ends);

        std::vector<std::size_t> joins;
        std::size_t end = 0;
        for (const auto& format : formats) {
            end += format.frames * audio::kOutputRate / format.rate;
            joins.push_back(end);
        }
        EXPECT_EQ(ends, std::vector<std::uint64_t>{joins.back()});
        const std::size_t length = joins.back();
        joins.pop_back();
        const auto deviation = Measure(mix, kFrequency, joins, length);
        EXPECT_LT(deviation.steady, 3.0);
        EXPECT_LE(deviation.joins, 10.0);
    }
}

} // namespace
} // namespace vorlane

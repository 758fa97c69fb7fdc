#include "audio/output/AudioOutput.h"
#include "tests/support/OutputFixture.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlane {
namespace {

constexpr std::size_t kFrames = 3000;
constexpr std::size_t kRecordBytes = kFrames * sizeof(float); // mono, decoded

class DecodedCacheTest : public testing::Test {
protected:
    ~DecodedCacheTest() override { audio::SetDecodedCacheBudget(64U << 20U); }

    // Plays a kept stream of the file once through and frees it; returns the mix.
    static std::vector<std::int16_t> PlayOnce(tools::MemoryFile& file, const std::string& key) {
        const audio::Handle channel = file.OpenKept(key);
        EXPECT_NE(channel, 0U);
        audio::ChannelPlay(channel, true);
        auto mix = test::Side(test::OfflineOutput::Render(kFrames + 500), 0);
        audio::StreamFree(channel);
        return mix;
    }

    static std::vector<std::int16_t> Expected(std::size_t passes) {
        std::vector<std::int16_t> out;
        for (std::size_t i = 0; i < passes; ++i) {
            const auto ramp = test::Ramp(kFrames);
            out.insert(out.end(), ramp.begin(), ramp.end());
        }
        return out;
    }

    test::OfflineOutput output;
};

// A looping record reads its file for two passes, the second of which is
// kept; another stream of the same data reads nothing; both play exactly the
// decoded frames.
TEST_F(DecodedCacheTest, ARecordIsDecodedOnceAndPlaysTheSameFrames) {
    tools::MemoryFile file{tools::WavFile16(1, audio::kOutputRate, test::Ramp(kFrames))};
    const audio::Handle looping = file.OpenKept("ramp");
    audio::ChannelFlags(looping, audio::kChannelFlagLoop, audio::kChannelFlagLoop);
    audio::ChannelPlay(looping, true);
    auto mix = test::Side(test::OfflineOutput::Render(2 * kFrames + 100), 0);
    const auto readTwice = file.bytesRead;
    const auto more = test::Side(test::OfflineOutput::Render(2 * kFrames - 100), 0);
    mix.insert(mix.end(), more.begin(), more.end());
    EXPECT_EQ(mix, Expected(4));
    EXPECT_EQ(file.bytesRead, readTwice);
    EXPECT_EQ(audio::DecodedCacheBytes(), kRecordBytes);
    audio::StreamFree(looping);

    tools::MemoryFile same{file.bytes};
    auto again = PlayOnce(same, "ramp");
    again.resize(kFrames);
    EXPECT_EQ(again, Expected(1));
    EXPECT_EQ(same.bytesRead, 0U);
    EXPECT_EQ(same.closeCount, 1);
}

// The cache never holds more than its budget: the least recently used record
// goes first, and a record larger than the budget streams every pass.
TEST_F(DecodedCacheTest, KeepsWithinItsBudgetLeastRecentlyUsedOut) {
    audio::SetDecodedCacheBudget(2 * kRecordBytes + 100);
    tools::MemoryFile a{tools::WavFile16(1, audio::kOutputRate, test::Ramp(kFrames))};
    tools::MemoryFile b{a.bytes};
    tools::MemoryFile c{a.bytes};
    // The second stream of a key is kept.
    for (auto* file : {&a, &a, &b, &b, &a, &c, &c}) { // a is used later than b
        PlayOnce(*file, file == &a ? "a" : file == &b ? "b" : "c");
    }
    EXPECT_EQ(audio::DecodedCacheBytes(), 2 * kRecordBytes);
    for (auto* file : {&a, &b, &c}) {
        file->bytesRead = 0;
    }
    PlayOnce(c, "c");
    PlayOnce(a, "a");
    PlayOnce(b, "b");
    EXPECT_EQ(c.bytesRead, 0U);
    EXPECT_EQ(a.bytesRead, 0U);
    EXPECT_GT(b.bytesRead, 0U);

    audio::SetDecodedCacheBudget(kRecordBytes - 4);
    EXPECT_EQ(audio::DecodedCacheBytes(), 0U);
    const audio::Handle looping = a.OpenKept("a");
    audio::ChannelFlags(looping, audio::kChannelFlagLoop, audio::kChannelFlagLoop);
    audio::ChannelPlay(looping, true);
    a.bytesRead = 0;
    EXPECT_EQ(test::Side(test::OfflineOutput::Render(3 * kFrames), 0), Expected(3));
    EXPECT_GE(a.bytesRead, 2 * kFrames * 2);
    EXPECT_EQ(audio::DecodedCacheBytes(), 0U);
    audio::StreamFree(looping);
}

// Data that cannot be played fails as it does without the cache, every time.
TEST_F(DecodedCacheTest, DamagedDataFailsAsWithoutTheCache) {
    tools::MemoryFile file{tools::WavFile16(1, audio::kOutputRate, test::Ramp(kFrames))};
    file.bytes[20] = std::byte{9}; // an unknown sample format
    EXPECT_EQ(file.Open(), 0U);
    const int error = audio::ErrorGetCode();
    EXPECT_NE(error, audio::kOk);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(file.OpenKept("damaged"), 0U);
        EXPECT_EQ(audio::ErrorGetCode(), error);
    }
    EXPECT_EQ(audio::DecodedCacheBytes(), 0U);
}

} // namespace
} // namespace vorlane

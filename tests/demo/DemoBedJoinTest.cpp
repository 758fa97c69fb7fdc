#include "archive/VlbFile.h"
#include "audio/SoundGroupFile.h"
#include "audio/SoundInfos.h"
#include "tests/demo/DemoFixture.h"
#include "tests/sound/PlaybackFixture.h"
#include "tests/support/AudioReadBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vorlane::test {
namespace {

using tools::DemoSize;

// A sample record of the small demo: its format and its data as stored.
struct StoredRecord {
    tools::BankSample format;
    std::vector<std::byte> data;
};

// The records of the bank whose names end in the suffixes, in that order.
std::vector<StoredRecord> RecordsOf(const std::string& bankPath,
                                    const std::vector<std::string>& names) {
    TVLBFile archive;
    archive.Open(DemoArchive::Path(DemoSize::Small), "/sound", false);
    const TVLBItem* entry = archive.FindItem(bankPath);
    if (entry == nullptr) {
        return {};
    }
    TRSoundGroupFile bank(archive, nullptr);
    bank.FEntry = entry;
    auto stream = OpenItemStream(*entry);
    bank.LoadFromStream(stream);

    std::vector<StoredRecord> found;
    for (const auto& name : names) {
        for (const auto& item : bank.FItems) {
            const auto* record = dynamic_cast<const TRSoundInfos*>(item.get());
            if (record == nullptr || record->FName != name || record->FDataEntry == nullptr) {
                continue;
            }
            StoredRecord stored{.format = {.name = name,
                                           .encoding = record->FEncoding,
                                           .sampleRate = record->FSampleRate,
                                           .channels = record->FChannels},
                                .data = std::vector<std::byte>(record->FDataSize)};
            std::ifstream file(record->FDataEntry->FileName, std::ios::binary);
            file.seekg(record->FDataEntry->Offset + record->FDataOffset);
            file.read(reinterpret_cast<char*>(stored.data.data()),
                      static_cast<std::streamsize>(stored.data.size()));
            found.push_back(std::move(stored));
        }
    }
    return found;
}

// What a record decodes to, as 16-bit samples of its own channels.
std::vector<std::int16_t> Decoded(const StoredRecord& record, const TempFolder& temp) {
    std::vector<std::int16_t> samples;
    if (record.format.encoding == kEncodingPcm) {
        samples.resize(record.data.size() / 2);
        std::memcpy(samples.data(), record.data.data(), 2 * samples.size());
        return samples;
    }
    const auto path = temp.Write(record.format.name + ".ogg", record.data);
    const auto stereo = ReadAudioFile(path).samples;
    for (std::size_t i = 0; i < stereo.size(); i += 2 / record.format.channels) {
        samples.push_back(static_cast<std::int16_t>(
            std::lround(std::clamp(stereo[i] * 32768.0F, -32768.0F, 32767.0F))));
    }
    return samples;
}

// Plays item as a sound and returns the first frames of the mix.
std::vector<std::int16_t> Play(const std::function<std::uint32_t(tools::BankWriter&)>& makeItem,
                               std::size_t frames) {
    PlaybackFixture playback;
    auto& sound =
        playback.AddSound({.name = "bed",
                           .soundId = 1,
                           .projectId = 9,
                           .values = {.volume = tools::F32(0), .loopCount = tools::S32(0)}});
    playback.bank.Header(1, 9, makeItem(playback.bank));
    playback.LoadBank();
    sound.Play();
    return playback.Render(frames);
}

// The demo's beds (pads and basses at 22.05 kHz, Ogg Vorbis and PCM) join
// their halves as one signal: the first half followed by a second half in a
// sequential group plays as one record holding both decoded back to back
// (to the rounding of the decoded samples), so the player adds nothing at the
// join, and whatever the mix holds there is what the records hold.
TEST(DemoBedJoin, HalvesOfABedPlayAsOneRecordHoldingBoth) {
    const struct {
        const char* bank;
        std::vector<std::string> halves;
    } beds[]{
        {"/sound/data/mus_hn.sb0", {"HN_1A_pad_0", "HN_1A_pad_1"}},
        {"/sound/data/mus_to.sb0", {"TO_1A_Full_bass_0", "TO_1A_Full_bass_1"}},
    };
    const TempFolder temp;
    for (const auto& bed : beds) {
        SCOPED_TRACE(bed.halves[0]);
        const auto records = RecordsOf(bed.bank, bed.halves);
        ASSERT_EQ(records.size(), 2U) << "the small demo no longer has these records";
        const auto& format = records[0].format;
        ASSERT_EQ(format.sampleRate, 22050U);
        ASSERT_EQ(records[1].format.sampleRate, format.sampleRate);

        std::vector<std::int16_t> whole = Decoded(records[0], temp);
        const std::size_t join = whole.size() / format.channels * 2;
        const auto second = Decoded(records[1], temp);
        whole.insert(whole.end(), second.begin(), second.end());
        // Around the join: the first half's last second and the second's first.
        const std::size_t frames = join + audio::kOutputRate;

        const auto halves = Play(
            [&](tools::BankWriter& bank) {
                return bank.Seq({bank.Sample(records[0].format, records[0].data),
                                 bank.Sample(records[1].format, records[1].data)});
            },
            frames);
        const auto one = Play(
            [&](tools::BankWriter& bank) {
                tools::BankSample pcm = format;
                pcm.name = "whole";
                pcm.encoding = kEncodingPcm;
                return bank.Sample(pcm, PcmBytes(whole));
            },
            frames);
        int worst = 0;
        for (std::size_t i = join - audio::kOutputRate; i < frames; ++i) {
            worst = std::max(worst, std::abs(halves[i] - one[i]));
        }
        EXPECT_LE(worst, 2);
    }
}

} // namespace
} // namespace vorlane::test

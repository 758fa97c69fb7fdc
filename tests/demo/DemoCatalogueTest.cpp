#include "archive/VlbFile.h"
#include "audio/SoundGroup.h"
#include "audio/SoundInfos.h"
#include "player/SoundBank.h"
#include "player/SoundPlayer.h"
#include "player/Soundtrack.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"
#include "sound/TrackTable.h"
#include "tests/demo/DemoFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::test {
namespace {

using tools::DemoSize;

// The demo archive loaded as the window loads it, on the offline output.
class LoadedDemo {
public:
    explicit LoadedDemo(DemoSize size)
        : errors(sounds.OpenAndLoad(DemoArchive::Path(size), [] {})) {}

    Soundtrack sounds{audio::kDeviceOffline};
    TVLBFile& archive = sounds.Archive();
    TSoundPlayer& player = sounds.Player();
    TRSoundBank& catalogue = sounds.Catalogue();
    std::vector<std::string> errors;
};

// Every track plays as a sequence or as a registered sound, never both; and every sound a
// sequence can start is bound to a bank item, so that no family waits for a sound that cannot
// play.
void ExpectEveryTrackPlayable(DemoSize size, const std::vector<std::string_view>& ids) {
    const LoadedDemo demo(size);
    ASSERT_TRUE(demo.errors.empty());
    for (const auto id : ids) {
        const bool sequence = demo.player.FindSequence(id) != nullptr;
        const bool sound = demo.player.SoundNamed(id) != nullptr;
        EXPECT_NE(sequence, sound) << id;
    }
    for (const auto& sequence : demo.player.FSequences) {
        for (const auto& sound : sequence->FSounds) {
            EXPECT_NE(sound->SourceItem(), nullptr) << sequence->FName << " " << sound->FName;
        }
    }
}

TEST(DemoCatalogue, EveryTrackOfTheSmallArchivePlays) {
    ExpectEveryTrackPlayable(DemoSize::Small, tools::DemoTrackIds(DemoSize::Small));
}

// One test for the full archive: building it takes most of a minute.
TEST(DemoCatalogue, TheFullArchiveStaysUnder40MegabytesAndEveryTrackPlays) {
    EXPECT_LT(DemoArchive::Bytes(DemoSize::Full).size(), 40U << 20U);
    ExpectEveryTrackPlayable(DemoSize::Full, {TrackIds.begin(), TrackIds.end()});
}

void CollectRecords(const TRBankItem* item, std::set<std::string>& records) {
    if (const auto* sample = dynamic_cast<const TRSoundInfos*>(item)) {
        records.insert(sample->FName);
    } else if (const auto* group = dynamic_cast<const TRSoundGroup*>(item)) {
        for (const TRBankItem* member : group->FMembers) {
            CollectRecords(member, records);
        }
    }
}

// The records a track can play, through its sequence's sounds or its own sound.
std::set<std::string> RecordsOf(const LoadedDemo& demo, std::string_view id) {
    std::set<std::string> records;
    if (const auto* sequence = demo.player.FindSequence(id)) {
        for (const auto& sound : sequence->FSounds) {
            CollectRecords(sound->SourceItem(), records);
        }
    } else if (const auto* sound = demo.player.SoundNamed(id)) {
        CollectRecords(sound->SourceItem(), records);
    }
    return records;
}

TEST(DemoCatalogue, NoTwoTracksPlayTheSameSetOfRecords) {
    const LoadedDemo demo(DemoSize::Small);
    ASSERT_TRUE(demo.errors.empty());
    std::map<std::set<std::string>, std::string_view> owners;
    for (const auto id : tools::DemoTrackIds(DemoSize::Small)) {
        const auto records = RecordsOf(demo, id);
        EXPECT_FALSE(records.empty()) << id;
        const auto [owner, added] = owners.emplace(records, id);
        EXPECT_TRUE(added) << id << " plays the records of " << owner->second;
    }
}

TEST(DemoCatalogue, LoadsTheBanksOfBothNodesAndOfEveryLocationOnly) {
    const LoadedDemo demo(DemoSize::Small);
    const std::set<std::string> loaded(demo.catalogue.FLoaded.begin(),
                                       demo.catalogue.FLoaded.end());
    EXPECT_EQ(loaded, (std::set<std::string>{"mus_to", "mus_sp", "mus_hn", "mus_sa", "mus_mu",
                                             "snd_voice"}));
    EXPECT_EQ(demo.catalogue.FLoaded.size(), loaded.size()); // listed twice, loaded once
    for (const auto bank : tools::DemoForeignBanks()) {
        EXPECT_FALSE(loaded.contains(std::string(bank))) << bank;
        EXPECT_NE(demo.archive.FindItem("/sound/data/" + std::string(bank) + ".sb0"), nullptr)
            << bank << " is in the archive, so only the location rule keeps it out";
    }
}

TEST(DemoCatalogue, ProjectSoundsAreRegisteredByTheirLocationTest) {
    const LoadedDemo demo(DemoSize::Small);
    // Made for node 91: linked when that node's selection relinks a bank every location takes.
    EXPECT_NE(demo.player.SoundNamed("MU_Menu_Credit"), nullptr);
    // Linked by a bank of node 91.
    EXPECT_NE(demo.player.SoundNamed("SA_TheChoice_LP"), nullptr);
    // Linked, but made for a location the player never selects.
    EXPECT_EQ(demo.player.FindSound("Ambience_Caves"), nullptr);
}

} // namespace
} // namespace vorlane::test

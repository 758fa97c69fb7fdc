#include "player/SoundPlayer.h"
#include "archive/VlbFile.h"
#include "audio/SoundGroupFile.h"
#include "player/SoundBank.h"
#include "player/Soundtrack.h"
#include "sound/Level.h"
#include "sound/MainThread.h"
#include "sound/Project.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"
#include "tests/support/OutputFixture.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/SoundtrackFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorlane {
namespace {

using test::OnceSequence;
using test::OnceSound;

constexpr std::size_t kRecordFrames = 4410;
constexpr std::int16_t kRecordValue = 8000;

// The archive, the catalogue and the player loaded as the window loads them,
// on the offline output, with track ends counted on a main-thread queue.
class LoadedPlayer {
public:
    explicit LoadedPlayer(const std::string& path)
        : errors(sounds.OpenAndLoad(path, [this] { ++tracksEnded; })) {}

    // The left side of the next frames; then what was posted to the main thread runs.
    std::vector<std::int16_t> Render(std::size_t frames) {
        auto left = test::Side(test::OfflineOutput::Render(frames, 512), 0);
        mainThread.RunPending();
        return left;
    }
    std::vector<std::string> Registered() const {
        std::vector<std::string> names;
        for (const auto* sound : player.FSounds) {
            names.push_back(sound->FName + "#" + std::to_string(sound->FSoundId));
        }
        return names;
    }

    Soundtrack sounds{audio::kDeviceOffline};
    TVLBFile& archive = sounds.Archive();
    TSoundPlayer& player = sounds.Player();
    TRSoundBank& catalogue = sounds.Catalogue();
    MainThreadQueue& mainThread = sounds.Queue();
    int tracksEnded = 0;
    std::vector<std::string> errors;
};

std::int16_t Peak(const std::vector<std::int16_t>& samples) {
    std::int16_t peak = 0;
    for (const auto s : samples) {
        peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(s)));
    }
    return peak;
}

class SoundPlayerTest : public ::testing::Test {
protected:
    // Sounds "Theme" (ids 1 and 4), the track "HN_1" and "Elsewhere", made only
    // for another location; a sequence also named "Theme"; all on one record.
    void SetUp() override {
        const auto record = soundtrack.Constant(kRecordFrames, kRecordValue);
        auto elsewhere = OnceSound("Elsewhere", 3);
        elsewhere.settings = {{.world = 1, .zone = 1, .node = 1}};
        soundtrack.projectSounds = {OnceSound("Theme", 1), OnceSound("HN_1", 2), elsewhere,
                                    OnceSound("Theme", 4)};
        soundtrack.sequences = {OnceSequence("Theme", 5)};
        for (std::uint16_t id = 1; id <= 5; ++id) {
            soundtrack.bank.Header(id, 7, record);
        }
    }
    LoadedPlayer& Load() {
        loaded.reset(); // one player, and one output, at a time
        loaded = std::make_unique<LoadedPlayer>(soundtrack.Write(temp));
        return *loaded;
    }

    test::TempFolder temp;
    test::RecordingMessageBoxes boxes;
    test::SoundtrackArchive soundtrack;
    std::unique_ptr<LoadedPlayer> loaded;
};

TEST_F(SoundPlayerTest, LoadsAsTheWindowDoesAndBindsTrackSounds) {
    auto& p = Load();
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.player.FProjects.size(), 1U);
    ASSERT_EQ(p.player.FSequences.size(), 2U);
    EXPECT_EQ(p.player.FSequences[0]->FName, "Theme");
    EXPECT_EQ(p.player.FSequences[1]->FName, "SP_2A_Full"); // built in, after the archive's
    EXPECT_EQ(p.catalogue.FLoaded, std::vector<std::string>{"music"});
    EXPECT_EQ(p.Registered(), (std::vector<std::string>{"Theme#1", "HN_1#2", "Theme#4"}));
    EXPECT_EQ(BuildLocationKey(), "w6_z06_n091");

    // A track sound reports its end once; a sound that is no track does not.
    p.player.PlaySound("HN_1");
    p.Render(2 * kRecordFrames);
    EXPECT_EQ(p.tracksEnded, 1);
    p.player.PlaySound("Theme");
    p.Render(2 * kRecordFrames);
    EXPECT_EQ(p.tracksEnded, 1);
    // A sequence reports its end too.
    p.player.PlaySequence("Theme");
    p.Render(2 * kRecordFrames);
    EXPECT_EQ(p.tracksEnded, 2);
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(SoundPlayerTest, ByNameRulesAndCurrentPlaying) {
    auto& p = Load();
    auto& player = p.player;
    TRSound* first = player.FSounds[0];

    // Play and stop match exactly; FindSound ignores case and takes the first.
    player.PlaySound("theme");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(player.CurrentPlaying()));
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_EQ(player.FindSound("theme"), first);
    EXPECT_EQ(player.FindSound("tHEME"), first);
    EXPECT_EQ(player.FindSound("Elsewhere"), nullptr); // not registered
    EXPECT_EQ(player.FindSound("Them"), nullptr);

    // The window's play request on a name shared by a sequence and a sound.
    player.PlaySequence("Theme");
    EXPECT_EQ(std::get<TRSndSequence*>(player.CurrentPlaying()), player.FSequences[0].get());
    player.PlaySound("Theme");
    EXPECT_EQ(std::get<TRSound*>(player.CurrentPlaying()), first);
    EXPECT_TRUE(first->IsPlaying());

    // Names that match nothing leave CurrentPlaying alone.
    player.StopSound("nothing");
    player.StopSequence("theme");
    player.PlaySequence("THEME");
    EXPECT_EQ(std::get<TRSound*>(player.CurrentPlaying()), first);
    player.StopSound("Theme");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(player.CurrentPlaying()));
    EXPECT_FALSE(first->IsPlaying());
    player.PlaySequence("Theme");
    player.StopSequence("Theme");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(player.CurrentPlaying()));
}

TEST_F(SoundPlayerTest, VolumeSetBeforePlayingIsUsedByTheNextStart) {
    auto& p = Load();
    p.player.SetVolume(-19.2F); // the slider at 10
    EXPECT_TRUE(std::holds_alternative<std::monostate>(p.player.CurrentPlaying()));
    p.player.PlaySound("HN_1");
    const auto quiet = p.Render(kRecordFrames / 2);
    EXPECT_NEAR(Peak(quiet), kRecordValue * LevelToGain(-19.2F), 2.0);
    // Later changes reach what was started last.
    p.player.SetVolume(0.0F);
    const auto loud = p.Render(kRecordFrames / 4);
    EXPECT_NEAR(loud.back(), kRecordValue, 2.0);
}

TEST_F(SoundPlayerTest, DeletedBankUnregistersItsSoundsUntilLinkedAgain) {
    auto& p = Load();
    p.player.DeleteBank(0);
    EXPECT_TRUE(p.player.FBanks.empty());
    EXPECT_TRUE(p.player.FSounds.empty());
    p.player.PlaySound("HN_1");
    EXPECT_EQ(Peak(p.Render(kRecordFrames / 2)), 0);

    p.player.LoadBank("/sound/data/music.sb0");
    EXPECT_EQ(p.Registered(), (std::vector<std::string>{"Theme#1", "HN_1#2", "Theme#4"}));
    p.player.PlaySound("HN_1");
    EXPECT_EQ(Peak(p.Render(kRecordFrames / 2)), kRecordValue);
    // So does the sequence's sound, which the deletion detached as well.
    p.Render(kRecordFrames);
    p.player.PlaySequence("Theme");
    EXPECT_EQ(Peak(p.Render(kRecordFrames / 2)), kRecordValue);
}

// A bank that is refused costs that bank only: it is reported, keeps no sound
// linked to it, and the bank after it loads.
TEST_F(SoundPlayerTest, RefusedBankIsSkippedAndTheNextBankLoads) {
    // Banks linking "Theme" (id 1) and "HN_1" (id 2), listed before "music".
    tools::BankWriter loop;
    loop.Header(1, 7, loop.Seq({0})); // item 0 lists itself
    loop.Header(2, 7, 0);
    tools::BankWriter huge;
    const auto item = huge.Sample({.name = "b"}, std::vector<std::byte>(64));
    huge.Header(1, 7, item);
    auto hugeBytes = huge.Build();
    hugeBytes[8] = std::byte{0xFF}; // the item count runs past the archive's end
    hugeBytes[10] = std::byte{0xFF};
    const struct {
        std::vector<std::byte> bytes;
        const char* error;
    } cases[] = {{loop.Build(), "contains itself"}, {hugeBytes, "past the end of the archive"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        soundtrack.extra = {{"data/broken.sb0", c.bytes}};
        // Listed for both nodes: tried and reported once.
        soundtrack.packBanks = {"broken", "music", "broken"};
        auto& p = Load();
        ASSERT_EQ(p.errors.size(), 1U);
        EXPECT_NE(p.errors[0].find("\"/sound/data/broken.sb0\""), std::string::npos) << p.errors[0];
        EXPECT_NE(p.errors[0].find(c.error), std::string::npos) << p.errors[0];
        EXPECT_TRUE(boxes.Shown.empty()); // the front end shows the list
        EXPECT_EQ(p.catalogue.FLoaded, std::vector<std::string>{"music"});
        ASSERT_EQ(p.player.FBanks.size(), 1U);
        for (const auto* sound : p.player.FSounds) {
            EXPECT_EQ(sound->SourceItem()->FOwner, p.player.FBanks[0].get()) << sound->FName;
        }
        EXPECT_EQ(BuildLocationKey(), "w6_z06_n091"); // the loading went on to node 91
        p.player.PlaySound("HN_1");
        p.Render(2 * kRecordFrames);
        EXPECT_EQ(p.tracksEnded, 1);
    }
}

// Sets the length of the sized string Text (its first occurrence) in Bytes.
void SetStringLength(std::vector<std::byte>& Bytes, std::string_view Text, std::uint32_t Length) {
    const auto text = tools::BytesOf(Text);
    const auto at = std::search(Bytes.begin(), Bytes.end(), text.begin(), text.end());
    ASSERT_NE(at, Bytes.end());
    std::memcpy(&*(at - 4), &Length, 4);
}

TEST_F(SoundPlayerTest, DamagedProjectKeepsItsWholeSoundsAndLoadingGoesOn) {
    auto project = tools::ProjectFile({.sounds = {OnceSound("Cut", 9), OnceSound("Lost", 8)}});
    SetStringLength(project, "Lost", 0x7FFFFFF0);
    soundtrack.extra.emplace_back("cut.snd", std::move(project));
    auto& p = Load();
    ASSERT_EQ(p.errors.size(), 1U);
    EXPECT_NE(p.errors[0].find("\"/sound/cut.snd\""), std::string::npos) << p.errors[0];
    ASSERT_EQ(p.player.FProjects.size(), 2U);
    ASSERT_EQ(p.player.FProjects[0]->FSounds.size(), 1U);
    EXPECT_EQ(p.player.FProjects[0]->FSounds[0]->FName, "Cut");
    EXPECT_EQ(p.player.FSequences.size(), 2U);
    EXPECT_EQ(p.catalogue.FLoaded, std::vector<std::string>{"music"});
    EXPECT_EQ(p.Registered(), (std::vector<std::string>{"Theme#1", "HN_1#2", "Theme#4"}));
}

// The game reads a file by its own counts, through the archive: a 7-byte text
// file is a project without a tag (empty, kept), an entry whose recorded size
// is short is read whole, and an entry outside the archive is an empty file
// that does not end the tree.
TEST_F(SoundPlayerTest, FilesAreReadOnAsTheGameReadsThem) {
    soundtrack.extra.emplace_back("top.snd", tools::BytesOf("7 bytes"));
    auto shortProject = tools::ProjectFile({.sounds = {OnceSound("Short", 6)}});
    const auto recordedSize = static_cast<std::uint32_t>(shortProject.size() - 4);
    soundtrack.misrecorded.emplace_back("short.snd", shortProject,
                                        tools::RecordedEntry{.Size = recordedSize});
    soundtrack.misrecorded.emplace_back("gone.snd", tools::BytesOf("x"),
                                        tools::RecordedEntry{.Offset = 0x7FFFFF00});
    soundtrack.bank.Header(6, 7, 0);
    auto& p = Load();
    EXPECT_TRUE(p.errors.empty()) << p.errors.front();
    ASSERT_EQ(p.player.FProjects.size(), 4U);
    EXPECT_TRUE(p.player.FProjects[0]->FSounds.empty());  // top.snd
    EXPECT_EQ(p.player.FProjects[1]->FSounds.size(), 1U); // short.snd
    EXPECT_TRUE(p.player.FProjects[2]->FSounds.empty());  // gone.snd
    EXPECT_EQ(p.player.FProjectEntries[3]->Name, "music.snd");
    EXPECT_EQ(p.Registered(),
              (std::vector<std::string>{"Theme#1", "HN_1#2", "Theme#4", "Short#6"}));
}

TEST_F(SoundPlayerTest, BuiltInSequencePlaysToItsEndWithoutArchiveSequences) {
    soundtrack = test::SoundtrackArchive();
    soundtrack.bank.Header(106, 107, soundtrack.Constant(kRecordFrames, kRecordValue));
    auto& p = Load();
    ASSERT_EQ(p.player.FSequences.size(), 1U);
    p.player.PlaySequence("SP_2A_Full");
    const auto played = p.Render(kRecordFrames + 1024);
    // Its one member plays once at level -11.
    EXPECT_NEAR(played[kRecordFrames / 2], kRecordValue * LevelToGain(-11.0F), 2.0);
    EXPECT_EQ(played[kRecordFrames + 512], 0);
    EXPECT_EQ(p.tracksEnded, 1);
    p.Render(4 * kRecordFrames);
    EXPECT_EQ(p.tracksEnded, 1);
}

} // namespace
} // namespace vorlane

// Every track of every fixture archive, played with Auto advance off and on, so
// that the sanitizer runs meet every path of the sequencer: nothing may crash,
// leak or trip a sanitizer.
#include "archive/VlbFile.h"
#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "player/SoundBank.h"
#include "player/SoundPlayer.h"
#include "player/Soundtrack.h"
#include "sound/AutoAdvance.h"
#include "sound/MainThread.h"
#include "sound/Sequence.h"
#include "sound/TrackEnded.h"
#include "sound/TrackTable.h"
#include "tests/demo/DemoFixture.h"
#include "tests/support/SoundtrackFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/demo/DemoSoundtrack.h"
#include "tools/writers/FixtureArchives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace vorlane::test {
namespace {

constexpr std::size_t kBlockFrames = 1024;
constexpr std::uint64_t kCapFrames = 8 * 44100; // the most any track plays here

// The shapes of the soundtrack fixture: a track that plays once, one that repeats
// without end, and a registered sound.
std::vector<std::byte> OnceAndEndlessArchive() {
    SoundtrackArchive soundtrack;
    const auto record = soundtrack.Constant(4410, 3000);
    soundtrack.sequences = {OnceSequence("TO_1A_Full", 10), EndlessSequence("TO_1B_Full", 11)};
    soundtrack.projectSounds = {OnceSound("HN_1", 12)};
    for (const std::uint16_t id : {std::uint16_t{10}, std::uint16_t{11}, std::uint16_t{12}}) {
        soundtrack.bank.Header(id, 7, record);
    }
    return soundtrack.Build();
}

std::vector<tools::NamedArchive> SweptArchives() {
    auto archives = tools::FixtureArchives();
    archives.push_back({"demo-small", DemoArchive::Bytes(tools::DemoSize::Small)});
    archives.push_back({"once-and-endless", OnceAndEndlessArchive()});
    return archives;
}

// Every sequence by its name, and every track identifier with a registered sound.
std::vector<std::string> TracksOf(const TSoundPlayer& player) {
    std::vector<std::string> tracks;
    for (const auto& sequence : player.FSequences) {
        tracks.push_back(sequence->FName);
    }
    for (const auto id : TrackIds) {
        if (player.SoundNamed(id) != nullptr) {
            tracks.emplace_back(id);
        }
    }
    return tracks;
}

// Loads the archive as the window does and plays each track alone until it ends
// or reaches the cap; returns the tracks that ended.
std::vector<std::string> PlayEveryTrack(const std::string& path, bool autoAdvance) {
    AutoAdvance = autoAdvance;
    std::vector<std::string> ended;
    {
        Soundtrack sounds(audio::kDeviceOffline);
        TSoundPlayer& player = sounds.Player();
        MainThreadQueue& mainThread = sounds.Queue();
        bool trackEnded = false;
        sounds.OpenAndLoad(path, [&trackEnded] { trackEnded = true; });
        std::array<std::int16_t, 2 * kBlockFrames> block{};
        for (const auto& track : TracksOf(player)) {
            SeedRandom(1);
            trackEnded = false;
            player.PlaySequence(track);
            player.PlaySound(track);
            for (std::uint64_t frames = 0; frames < kCapFrames && !trackEnded;
                 frames += kBlockFrames) {
                audio::RenderOffline(block);
                mainThread.RunPending();
            }
            if (trackEnded) {
                ended.push_back(track);
            }
            player.StopSequence(track);
            player.StopSound(track);
            DropPendingTrackEnds();
        }
    }
    return ended;
}

TEST(FixtureSweepTest, EveryTrackOfEveryFixturePlaysWithAndWithoutAutoAdvance) {
    const TempFolder temp;
    for (const auto& [name, bytes] : SweptArchives()) {
        SCOPED_TRACE(name);
        const auto path = temp.Write(name + ".vlb", bytes);
        PlayEveryTrack(path, false);
        const auto ended = PlayEveryTrack(path, true);
        if (name == "damaged-family") {
            // Endless without Auto advance; made to end with it, empty family and all.
            EXPECT_EQ(ended, std::vector<std::string>{"TO_1"});
        }
    }
}

} // namespace
} // namespace vorlane::test

// A whole archive through the window's first-activation loading (tree, projects,
// sequences, sound pack, banks, linking), then one second of every sequence and
// of the first registered sound, rendered offline: with Auto advance off, then on.
#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "fuzz/FuzzSupport.h"
#include "player/SoundPlayer.h"
#include "player/Soundtrack.h"
#include "sound/AutoAdvance.h"
#include "sound/MainThread.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"

#include <array>
#include <string>

namespace {

constexpr std::size_t kSecondFrames = 44100;
constexpr std::size_t kBlockFrames = 1024;

void PlayOneSecond(vorlane::TSoundPlayer& player, vorlane::MainThreadQueue& mainThread) {
    for (const auto& sequence : player.FSequences) {
        player.PlaySequence(sequence->FName);
    }
    if (!player.FSounds.empty()) {
        player.PlaySound(player.FSounds.front()->FName);
    }
    std::array<std::int16_t, 2 * kBlockFrames> block{};
    for (std::size_t rendered = 0; rendered < kSecondFrames; rendered += kBlockFrames) {
        vorlane::audio::RenderOffline(block);
        mainThread.RunPending();
    }
    player.StopAllSounds();
    for (const auto& sequence : player.FSequences) {
        player.StopSequence(sequence->FName);
    }
}

// Loads and plays the archive once in the given mode, from a fixed seed, so that
// an input replays the same.
void LoadAndPlay(const std::string& path, bool autoAdvance) {
    vorlane::SeedRandom(1);
    vorlane::AutoAdvance = autoAdvance;
    vorlane::Soundtrack sounds(vorlane::audio::kDeviceOffline);
    sounds.OpenAndLoad(path, [] {});
    PlayOneSecond(sounds.Player(), sounds.Queue());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = vorlane::fuzz::Scratch().Write("sound.vlb", vorlane::fuzz::Bytes(data, size));
    // Both ways a track may be played: their paths through the sequencer differ.
    LoadAndPlay(path, false);
    LoadAndPlay(path, true);
    return 0;
}

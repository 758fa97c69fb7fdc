#include "app/FacadeTrackPlayer.h"

#include "archive/MessageBoxes.h"
#include "audio/output/AudioOutput.h"
#include "player/SoundPlayer.h"
#include "player/Soundtrack.h"
#include "sound/SoundLock.h"

namespace vorlane {

FacadeTrackPlayer::FacadeTrackPlayer(Soundtrack& Sounds, std::string FileName)
    : FSounds(Sounds), FPlayer(Sounds.Player()), FFileName(std::move(FileName)),
      FTarget(Sounds.Player()) {}

// The archive reader shows its own errors; the files that failed are listed in
// one box.
void FacadeTrackPlayer::LoadSoundtrack(std::function<void()> TrackEnded) {
    const auto errors = FSounds.OpenAndLoad(FFileName, std::move(TrackEnded));
    if (errors.empty()) {
        return;
    }
    std::string text = "These files of the archive could not be read whole:";
    for (const auto& error : errors) {
        text += "\n" + error;
    }
    ShowMessage("Vorlane - music player", text, MessageIcon::Error);
}

bool FacadeTrackPlayer::PlaysToNullDevice() const {
    audio::EngineStats stats{};
    // If the engine gives no statistics the answer is false, as for a real device.
    return audio::GetEngineStats(&stats) && stats.device == audio::kDeviceNull;
}

// What PlaySequence and PlaySound would start.
bool FacadeTrackPlayer::HasTrack(const std::string& Name) const {
    const SoundLock lock;
    return FPlayer.FindSequence(Name) != nullptr || FPlayer.SoundNamed(Name) != nullptr;
}

} // namespace vorlane

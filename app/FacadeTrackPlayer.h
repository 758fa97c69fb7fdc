#pragma once

#include "app/TrackPlayer.h"
#include "player/SoundPlayerTarget.h"

#include <string>

namespace vorlane {

class Soundtrack;
class TSoundPlayer;

// The window's tracks played by the player facade. The soundtrack is loaded
// from FileName, mounted at "/sound"; track ends reach the main thread through
// the soundtrack's dispatcher.
class FacadeTrackPlayer final : public TrackPlayer {
public:
    FacadeTrackPlayer(Soundtrack& Sounds, std::string FileName);

    TransportTarget& Target() override { return FTarget; }
    void LoadSoundtrack(std::function<void()> TrackEnded) override;
    bool PlaysToNullDevice() const override;
    bool HasTrack(const std::string& Name) const override;

private:
    Soundtrack& FSounds;
    TSoundPlayer& FPlayer;
    std::string FFileName;
    SoundPlayerTarget FTarget;
};

} // namespace vorlane

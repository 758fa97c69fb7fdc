#pragma once

#include "app/TrackPlayer.h"
#include "player/SoundPlayerTarget.h"

#include <string>

namespace vorlane {

class MainThreadDispatcher;
class TRSoundBank;
class TSoundPlayer;
class TVLBFile;

// The window's tracks played by the player facade. The soundtrack is loaded
// from FileName, mounted at "/sound", into Archive, Catalogue and Player; track
// ends reach the main thread through Dispatcher.
class FacadeTrackPlayer final : public TrackPlayer {
public:
    FacadeTrackPlayer(TVLBFile& Archive, TSoundPlayer& Player, TRSoundBank& Catalogue,
                      std::string FileName, MainThreadDispatcher& Dispatcher);

    TransportTarget& Target() override { return FTarget; }
    void LoadSoundtrack(std::function<void()> TrackEnded) override;
    bool PlaysToNullDevice() const override;
    bool HasTrack(const std::string& Name) const override;

private:
    TVLBFile& FArchive;
    TSoundPlayer& FPlayer;
    TRSoundBank& FCatalogue;
    std::string FFileName;
    MainThreadDispatcher& FDispatcher;
    SoundPlayerTarget FTarget;
};

} // namespace vorlane

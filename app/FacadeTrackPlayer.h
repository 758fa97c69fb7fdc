#pragma once

#include "app/TrackPlayer.h"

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

    void LoadSoundtrack(std::function<void()> TrackEnded) override;
    void PlaySequence(const std::string& Name) override;
    void PlaySound(const std::string& Name) override;
    void StopSequence(const std::string& Name) override;
    void StopSound(const std::string& Name) override;
    void PauseAll() override;
    void ResumeAll() override;
    void SetVolume(float Level) override;
    bool PlaysToNullDevice() const override;
    std::uint64_t EngineFrames() const override;
    bool HasTrack(const std::string& Name) const override;
    bool SkipFrames(std::uint64_t Frames) override;

private:
    TVLBFile& FArchive;
    TSoundPlayer& FPlayer;
    TRSoundBank& FCatalogue;
    std::string FFileName;
    MainThreadDispatcher& FDispatcher;
};

} // namespace vorlane

#pragma once

#include "app/TrackPlayer.h"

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
    Soundtrack& FSounds;
    TSoundPlayer& FPlayer;
    std::string FFileName;
};

} // namespace vorlane

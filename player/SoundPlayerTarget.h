/*
 * Passes the transport's by-name commands, pausing and level to the player facade, and takes the
 * time and the skipping from the audio engine.
 */
#pragma once

#include "player/TransportTarget.h"

namespace vorlane {

class TSoundPlayer;

// The transport's target on the player facade and the process-wide engine.
class SoundPlayerTarget : public TransportTarget {
public:
    explicit SoundPlayerTarget(TSoundPlayer& Player) : FPlayer(Player) {}

    void PlaySequence(const std::string& Name) override;
    void PlaySound(const std::string& Name) override;
    void StopSequence(const std::string& Name) override;
    void StopSound(const std::string& Name) override;
    void PauseAll() override;
    void ResumeAll() override;
    void SetVolume(float Level) override;
    std::uint64_t EngineFrames() const override;
    bool SkipFrames(std::uint64_t Frames) override;
    // Skips dry first and renders only the last Settle frames: 1000 with a Settle of 300 skips 700
    // and renders 300.
    bool SkipFramesSettling(std::uint64_t Frames, std::uint64_t Settle) override;
    std::optional<std::uint64_t> SkipToEnd(std::uint64_t Frames) override;

private:
    TSoundPlayer& FPlayer;
};

} // namespace vorlane

#include "player/SoundPlayerTarget.h"

#include "audio/output/AudioOutput.h"
#include "player/SoundPlayer.h"
#include "sound/TrackEnded.h"

#include <algorithm>

namespace vorlane {

void SoundPlayerTarget::PlaySequence(const std::string& Name) {
    FPlayer.PlaySequence(Name);
}

void SoundPlayerTarget::PlaySound(const std::string& Name) {
    FPlayer.PlaySound(Name);
}

void SoundPlayerTarget::StopSequence(const std::string& Name) {
    FPlayer.StopSequence(Name);
}

void SoundPlayerTarget::StopSound(const std::string& Name) {
    FPlayer.StopSound(Name);
}

void SoundPlayerTarget::PauseAll() {
    FPlayer.PauseAll();
}

void SoundPlayerTarget::ResumeAll() {
    FPlayer.ResumeAll();
}

void SoundPlayerTarget::SetVolume(float Level) {
    FPlayer.SetVolume(Level);
}

std::uint64_t SoundPlayerTarget::EngineFrames() const {
    return audio::EngineTime();
}

bool SoundPlayerTarget::SkipFrames(std::uint64_t Frames) {
    return audio::RenderUnheard(Frames);
}

bool SoundPlayerTarget::SkipFramesSettling(std::uint64_t Frames, std::uint64_t Settle) {
    const std::uint64_t dry = Frames - std::min(Settle, Frames);
    return (dry == 0 || audio::SkipUnheard(dry)) && audio::RenderUnheard(Frames - dry);
}

// In steps, each twice the one before (each ends with every channel made
// again where it stands): the dry run stops soon after the end, and a take
// that does not end costs a few steps.
std::optional<std::uint64_t> SoundPlayerTarget::SkipToEnd(std::uint64_t Frames) {
    const auto before = TrackEndsPosted().count;
    for (std::uint64_t next = std::uint64_t{30} * audio::kOutputRate; Frames > 0; next *= 2) {
        const auto step = std::min(Frames, next);
        if (!audio::SkipUnheard(step)) {
            return std::nullopt;
        }
        if (const auto posted = TrackEndsPosted(); posted.count != before) {
            return posted.lastFrame;
        }
        Frames -= step;
    }
    return std::nullopt;
}

} // namespace vorlane

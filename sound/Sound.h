#pragma once

#include "archive/Stream.h"
#include "sound/Event.h"
#include "sound/InitValue.h"
#include "sound/Location.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

inline constexpr std::string_view SoundClassName = "snd::Sound";

using TRSndInitValuePtr = std::unique_ptr<TRSndInitValue>;

// The playback parameters that a sound stores and that each of its settings may
// replace for one location. Empty values are absent from the data.
struct TRSoundValues {
    TRSndInitValuePtr FVolume;    // level
    TRSndInitValuePtr FFadeIn;    // seconds
    std::uint32_t FWordA = 0;     // kept, not used
    TRSndInitValuePtr FFadeOut;   // seconds
    std::uint32_t FWordB = 0;     // kept, not used
    TRSndInitValuePtr FValueA;    // evaluated at play, not applied
    TRSndInitValuePtr FLoopCount; // repeats after the first pass; -1 endless
    TRSndInitValuePtr FValueB;    // kept, not used
    std::uint32_t FWordC = 0;     // kept, not used
    TRSndInitValuePtr FValueC;    // kept, not used

    // The part that sound bodies and setting blocks share.
    void LoadValues(Stream& stream);
};

class TRSoundSetting : public TRSoundValues {
public:
    void LoadFromStream(Stream& stream);
    LocationKey Key() const { return {FWorld, FZone, FNode}; }

    std::uint8_t FWorld = 0;
    std::uint8_t FZone = 0;
    std::uint16_t FNode = 0;
};

// What one play of a sound draws from its values.
struct TRSoundPlayValues {
    float level = 0.0F;
    float fadeIn = 0.0F;
    float fadeOut = 0.0F;
    std::int32_t loops = 0;
};

class TRSound : public TRSoundValues {
public:
    TRSound();
    TRSound(const TRSound&) = delete;
    TRSound& operator=(const TRSound&) = delete;
    ~TRSound();

    // Reads a sound body (the class name has been read by the container).
    void LoadFromStream(Stream& stream);

    // True without settings, or when one setting is for the current location.
    bool MatchesLocation() const;
    // The last setting for the current location, or null.
    const TRSoundSetting* EffectiveSetting() const;
    // Evaluates the sound's present values, then the effective setting's present
    // values over them, in the order level, fade-in, fade-out, value A, loops.
    TRSoundPlayValues DrawPlayValues() const;

    // The default end handler.
    void MarkStopped(std::uint32_t sync, std::uint32_t channel, std::uint32_t data);

    std::string FName;
    std::uint16_t FSoundId = 0;
    std::uint16_t FProjectId = 0;
    std::vector<std::unique_ptr<TRSoundSetting>> FSettings;

    // Raised with (sync handle, channel, data) when the sound has finished.
    Event<std::uint32_t, std::uint32_t, std::uint32_t> OnEnd;
};

} // namespace vorlane

/*
 * Loads sounds with their per-location settings and draws the values for one play. A sound and a
 * setting share the same block of optional values, read by LoadValues. At play time the sound's
 * own values are drawn first, then those of the setting for the current location replace them one
 * by one.
 */
#include "sound/Sound.h"

#include "archive/StringReaders.h"

#include <algorithm>

namespace vorlane {

// The reads must stay in stream order, as absent values still take a presence byte.
void TRSoundValues::LoadValues(Stream& stream) {
    FVolume = ReadOptionalValue(stream);
    FFadeIn = ReadOptionalValue(stream);
    FWordA = ReadU32(stream);
    FFadeOut = ReadOptionalValue(stream);
    FWordB = ReadU32(stream);
    FValueA = ReadOptionalValue(stream);
    FLoopCount = ReadOptionalValue(stream);
    FValueB = ReadOptionalValue(stream);
    FValueC = ReadOptionalValue(stream); // before word C in the stream
    FWordC = ReadU32(stream);
}

void TRSoundSetting::LoadFromStream(Stream& stream) {
    FWorld = ReadU8(stream);
    FZone = ReadU8(stream);
    FNode = ReadU16(stream);
    LoadValues(stream);
}

void TRSound::LoadFromStream(Stream& stream) {
    FName = ReadSizedString(stream);
    FSoundId = ReadU16(stream);
    FProjectId = ReadU16(stream);
    LoadValues(stream);
    const auto count = ReadU32(stream);
    Skip(stream, 8);
    // No reserve: every block takes bytes, so an absurd count ends at the stream's end.
    for (std::uint32_t i = 0; i < count; ++i) {
        auto setting = std::make_unique<TRSoundSetting>();
        setting->LoadFromStream(stream);
        FSettings.push_back(std::move(setting));
    }
}

// A sound without settings matches everywhere; otherwise one setting must equal the current world,
// zone and node.
bool TRSound::MatchesLocation() const {
    const auto here = CurrentLocation();
    return FSettings.empty() ||
           std::any_of(FSettings.begin(), FSettings.end(),
                       [&](const auto& setting) { return setting->Key() == here; });
}

const TRSoundSetting* TRSound::EffectiveSetting() const {
    const auto here = CurrentLocation();
    // Searched from the back, so the last of several settings for the same location wins.
    const auto found = std::find_if(FSettings.rbegin(), FSettings.rend(),
                                    [&](const auto& setting) { return setting->Key() == here; });
    return found != FSettings.rend() ? found->get() : nullptr;
}

namespace {

// Absent values leave drawn untouched. A present value of an unsuitable kind still overwrites,
// with 0.
void DrawPresent(const TRSoundValues& values, TRSoundPlayValues& drawn) {
    if (values.FVolume) {
        drawn.level = SingleValue(values.FVolume.get());
    }
    if (values.FFadeIn) {
        drawn.fadeIn = SingleValue(values.FFadeIn.get());
    }
    if (values.FFadeOut) {
        drawn.fadeOut = SingleValue(values.FFadeOut.get());
    }
    if (values.FValueA) {
        SingleValue(values.FValueA.get()); // drawn for its effect on the generator only
    }
    if (values.FLoopCount) {
        drawn.loops = IntegerValue(values.FLoopCount.get());
    }
}

} // namespace

TRSoundPlayValues TRSound::DrawPlayValues() const {
    const auto* setting = EffectiveSetting();
    TRSoundPlayValues drawn;
    // With a level of -6 here and -12 in the setting, the result is -12. Ranges in both are both
    // drawn, so the generator advances for each.
    DrawPresent(*this, drawn);
    if (setting != nullptr) {
        DrawPresent(*setting, drawn);
    }
    return drawn;
}

} // namespace vorlane

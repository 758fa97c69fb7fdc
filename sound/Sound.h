#pragma once

#include "archive/Stream.h"
#include "audio/output/AudioOutput.h"
#include "sound/Event.h"
#include "sound/InitValue.h"
#include "sound/Location.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vorlane {

class TRBankItem;
class TRBaseSoundInfos;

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

// A sound is also its own running instance: once bound to a bank item it plays
// the item's records one after another, counts its repeats, fades, and raises
// OnEnd when it has finished. Every run-time operation takes the sound lock.
class TRSound : public TRSoundValues {
public:
    TRSound();
    TRSound(const TRSound&) = delete;
    TRSound& operator=(const TRSound&) = delete;
    // Stops the sound first; later callbacks for it are ignored.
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

    // Binds the bank item to play (bank linking); a sound still playing another
    // item is stopped first.
    void SetSource(TRBankItem* Item);
    // Stops the sound and unbinds it for good.
    void Detach();
    // Starts the sound unless it is disabled, unbound or already playing.
    void Play();
    // Fades the current channel out and frees the source's streams; no OnEnd.
    void Stop();
    void Pause();
    void Resume();
    // A new outer level (FExtraLevel), slid over TimeMs.
    void SetVolume(std::uint32_t TimeMs, float Level);
    // The source item's playing flag, shared by every sound bound to that item.
    bool IsPlaying() const;
    // The end of the current record's channel: the next record, or the end.
    void SampleEnded(std::uint32_t sync, std::uint32_t channel, std::uint32_t data);

    // The default end handler.
    void MarkStopped(std::uint32_t sync, std::uint32_t channel, std::uint32_t data);
    // True once a record of the current (or last) play has yielded a frame.
    bool Heard() const { return FHeard; }
    // The name the family mix knows the sound by: the family that drew it last,
    // or its own name when no family plays it.
    std::string_view MixName() const { return FMixName.empty() ? FName : FMixName; }
    // Brings every playing sound to the family mix's present gain for it.
    static void ApplyFamilyMix();

    std::string FName;
    std::uint16_t FSoundId = 0;
    std::uint16_t FProjectId = 0;
    std::vector<std::unique_ptr<TRSoundSetting>> FSettings;

    // Run-time state that the facade, the families and the front ends read or set.
    std::int32_t LoopsLeft() const { return FLoopsLeft; }
    TRBankItem* SourceItem() const { return FSourceItem; }
    const TRBaseSoundInfos* Current() const { return FCurrent; }
    bool Opened() const { return FOpened; }
    // Bank linking binds it again after a deletion had detached it.
    void Enable() { FEnabled = true; }
    // The outer level the next play starts at (SetVolume slides a playing one).
    float ExtraLevel() const { return FExtraLevel; }
    void SetExtraLevel(float Level) { FExtraLevel = Level; }
    void SetMixName(std::string Name) { FMixName = std::move(Name); }

    // Raised with (sync handle, channel, data) when the sound has finished.
    Event<std::uint32_t, std::uint32_t, std::uint32_t> OnEnd;

private:
    std::int32_t FLoopsLeft = 0;          // repeats still to go; -1 endless
    TRBankItem* FSourceItem = nullptr;    // not owned; null until SetSource
    TRBaseSoundInfos* FCurrent = nullptr; // the record whose channel plays; not owned
    audio::Handle FSyncHandle = 0;        // the end sync on FCurrent's channel
    float FBaseLevel = 0.0F;              // drawn at the last play
    float FGain = 0.0F;                   // the linear volume last applied
    bool FEnabled = true;                 // false after Detach
    bool FOpened = false;                 // the source tree's streams are open
    float FPlayLevel = 0.0F;              // the values drawn at the last play
    float FPlayFadeIn = 0.0F;             // seconds
    float FPlayFadeOut = 0.0F;            // seconds
    std::int32_t FPlayLoops = 0;

    float FExtraLevel = 0.0F; // outer level set by whoever starts the sound
    std::string FMixName;     // set by the family that draws the sound

    static void EndSyncProc(audio::Handle sync, audio::Handle channel, std::uint32_t data,
                            void* user);
    void SetPlaying(bool Value);
    void TakePlayValues();
    void OpenAll(TRBankItem* Item);
    void CloseAll(TRBankItem* Item);
    void ReleaseSource();
    void SetCurrent(TRBaseSoundInfos* Record);
    void SelectFirstRecord();
    bool FirstRecordLoops() const;
    void SetSourceVolume(float Value);
    void SlideSourceVolume(std::uint32_t TimeMs, float Value);
    float MixedGain();
    TRBaseSoundInfos* NextRecord(TRBankItem* source, bool& toLast);
    void CountRepeat();
    void RepeatCurrent();
    bool NoteRecordEnd(audio::Handle channel);
    bool NothingMoreToHear(const TRBaseSoundInfos* next);
    std::size_t RecordCount();
    bool RepeatsForEver() const;
    bool EndsNow(bool finiteEnds, std::uint32_t sync, std::uint32_t channel, std::uint32_t data);

    std::uint64_t FLiveId = 0; // how end syncs name this sound
    // Time must move: records that ended without a frame since the last one
    // that yielded one; when they are all the source has, its passes take no time.
    std::unordered_set<const TRBaseSoundInfos*> FEmptyRecords;
    std::size_t FRecordCount = 0; // of the source, counted when first needed in a play
    float FMixGain = 1.0F;        // the family mix's gain last applied
    bool FHeard = false;
};

} // namespace vorlane

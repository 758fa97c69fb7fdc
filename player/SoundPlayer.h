#pragma once

#include "audio/BankLinks.h"
#include "audio/output/AudioOutput.h"
#include "player/SoundIndex.h"
#include "player/SoundLoaders.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace vorlane {

class TRSndProject;
class TRSndSequence;
class TRSound;
class TRSoundGroupFile;
class TVLBFile;
struct TVLBItem;

// What was last started by name: nothing, a sound or a sequence (not owned).
using PlayingItem = std::variant<std::monostate, TRSound*, TRSndSequence*>;

// The player facade: starts and ends the audio output, owns every project,
// sequence and bank loaded from the archive, keeps the sounds playable by name
// and plays, stops, pauses and turns them by name. Main thread only; the
// by-name operations take the sound lock.
class TSoundPlayer final : public SoundLoaders, public BankLinks {
public:
    // Initialises the output on Device (the default device falls back to the null
    // device; kDeviceOffline for rendering to a file). A failure is not reported:
    // nothing is heard.
    explicit TSoundPlayer(const TVLBFile& Archive, int Device = audio::kDeviceDefault);
    TSoundPlayer(const TSoundPlayer&) = delete;
    TSoundPlayer& operator=(const TSoundPlayer&) = delete;
    // Stops every sound, frees banks, projects and sequences, then the output.
    ~TSoundPlayer() override;

    // Names match exactly and act on the first match; a name that matches
    // nothing does nothing.
    void PlaySequence(std::string_view Name);
    void PlaySound(std::string_view Name);
    void StopSequence(std::string_view Name);
    void StopSound(std::string_view Name);
    // The first registered sound whose name matches ignoring ASCII case, or null.
    TRSound* FindSound(std::string_view Name) const;
    // What PlaySequence and PlaySound would start: the first sequence, or
    // registered sound, named exactly Name; null if none.
    TRSndSequence* FindSequence(std::string_view Name) const;
    TRSound* SoundNamed(std::string_view Name) const;
    void PauseAll();
    void ResumeAll();
    void StopAllSounds();
    // Stores the level for later starts and passes it to what was last started.
    void SetVolume(float Value);
    PlayingItem CurrentPlaying() const { return FCurrentPlaying; }

    // Appends the project sounds with these ids (leaving out those made for
    // other locations unless IncludeAll), registering them when Register, then
    // the sequences' sounds with these ids (never registered).
    void CollectSounds(std::uint16_t SoundId, std::uint16_t ProjectId, std::vector<TRSound*>& List,
                       bool Register, bool IncludeAll);
    // Detaches the sound from its source for good and unregisters it.
    void RemoveSound(TRSound& Sound);

    void LoadProject(std::string_view Path) override;
    void LoadSequence(std::string_view Path) override;
    void LoadBuiltInSequence() override;
    void LoadBank(std::string_view Path) override;
    void DeleteBank(std::size_t Index) override;
    void RelinkBank(std::size_t Index) override;

    void Link(std::uint16_t SoundId, std::uint16_t ProjectId, TRBankItem* Item) override;
    void Unlink(std::uint16_t SoundId, std::uint16_t ProjectId) override;

    std::vector<std::unique_ptr<TRSndProject>> FProjects;
    std::vector<std::unique_ptr<TRSndSequence>> FSequences;
    std::vector<TRSound*> FSounds; // registered; each once; not owned
    std::vector<std::unique_ptr<TRSoundGroupFile>> FBanks;
    float FVolume = 0.0F;
    // The entry each project and sequence was read from, in parallel with the
    // lists (null for the built-in sequence).
    std::vector<const TVLBItem*> FProjectEntries;
    std::vector<const TVLBItem*> FSequenceEntries;

private:
    void FreeEverything();

    const TVLBFile& FArchive;
    PlayingItem FCurrentPlaying;
    SoundIndex FSoundIndex;
    std::unordered_set<const TRSound*> FRegistered; // what FSounds holds
};

} // namespace vorlane

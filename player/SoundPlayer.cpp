/*
 * Loads projects, sequences and banks from the archive into owned lists and plays, stops and turns
 * their sounds by name. A load finds the archive entry and reads it through a buffered stream. A
 * bank gets this object as its links: Link collects the sounds with the bank's ids through the
 * index, registers the project sounds among them in FSounds and gives each one its source. Name
 * lookups for sounds search FSounds, while sequences are found in their own list. Starts and level
 * changes share FVolume and FCurrentPlaying under the sound lock, which nested calls take again.
 */
#include "player/SoundPlayer.h"

#include "archive/BufferedStream.h"
#include "archive/TextHelpers.h"
#include "archive/VlbFile.h"
#include "audio/SoundGroupFile.h"
#include "sound/BuiltInSequence.h"
#include "sound/Project.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"
#include "sound/SoundLock.h"

#include <algorithm>

namespace vorlane {
namespace {

// Readers take many small fields: buffered, a file costs a few system calls.
// They read on past the entry's recorded size, up to the archive's end.
template <typename Reader> void ReadEntry(const TVLBItem& Entry, Reader&& Read) {
    constexpr std::int64_t kBlock = std::int64_t{64} * 1024;
    auto window = OpenItemReadOn(Entry);
    // The buffer follows the entry's size within 1 byte and 64 KiB: 300 bytes get a buffer of 300,
    // 200000 get 65536, and an empty entry still gets 1.
    BufferedStream stream(
        window, static_cast<std::size_t>(std::clamp<std::int64_t>(Entry.Size, 1, kBlock)));
    Read(stream);
}

// Reads one project or sequence file and appends it with its entry. A file that
// fails part-way is kept with what its reader kept, and its error passes on.
template <typename Object>
void ReadInto(const TVLBFile& Archive, std::string_view Path,
              std::vector<std::unique_ptr<Object>>& List, std::vector<const TVLBItem*>& Entries) {
    const auto* entry = Archive.FindItem(Path);
    if (entry == nullptr) {
        return;
    }
    // Room in both lists is reserved first, so that the second append cannot fail for want of
    // memory after the first succeeded, which would put the lists out of step.
    List.reserve(List.size() + 1);
    Entries.reserve(Entries.size() + 1);
    auto& object = *List.emplace_back(std::make_unique<Object>());
    // Recorded before the read, because a read that throws leaves the object in its list and the
    // entry must be there beside it.
    Entries.push_back(entry);
    ReadEntry(*entry, [&object](Stream& stream) { object.LoadFromStream(stream); });
}

} // namespace

// Archive is held by reference and its entries are kept as bare pointers, so it has to outlive the
// player.
TSoundPlayer::TSoundPlayer(const TVLBFile& Archive, int Device) : FArchive(Archive) {
    audio::Init(Device, audio::kOutputRate, 0); // without a sound card: the null device
}

TSoundPlayer::~TSoundPlayer() {
    StopAllSounds();
    FreeEverything();
    // Not under the sound lock: Free waits for callbacks that take it.
    audio::Free();
}

void TSoundPlayer::FreeEverything() {
    // Unregistered first, so that no bank's detaching searches the list.
    FSounds.clear();
    FRegistered.clear();
    // Each bank detaches its sounds, which needs the projects and sequences.
    while (!FBanks.empty()) {
        // Taken from the back, so that no remaining bank changes its position.
        DeleteBank(FBanks.size() - 1);
    }
    // The index and FCurrentPlaying hold bare pointers into the projects and sequences, so both
    // are emptied before their owners go.
    FSoundIndex.Clear();
    FCurrentPlaying = {};
    FProjects.clear();
    FProjectEntries.clear();
    FSequences.clear();
    FSequenceEntries.clear();
}

// Takes no lock itself: PlaySound and StopSound call it with the lock held. A project's sound that
// was never registered is not found here, even though its project is loaded.
TRSound* TSoundPlayer::SoundNamed(std::string_view Name) const {
    const auto found = std::ranges::find_if(
        FSounds, [Name](const TRSound* sound) { return sound->FName == Name; });
    return found != FSounds.end() ? *found : nullptr;
}

TRSndSequence* TSoundPlayer::FindSequence(std::string_view Name) const {
    const auto found = std::ranges::find_if(
        FSequences, [Name](const auto& sequence) { return sequence->FName == Name; });
    return found != FSequences.end() ? found->get() : nullptr;
}

void TSoundPlayer::PlaySequence(std::string_view Name) {
    const SoundLock lock;
    if (auto* sequence = FindSequence(Name)) {
        sequence->Play(FVolume);
        FCurrentPlaying = sequence;
    }
}

void TSoundPlayer::PlaySound(std::string_view Name) {
    const SoundLock lock;
    if (auto* sound = SoundNamed(Name)) {
        sound->SetExtraLevel(FVolume);
        sound->Play();
        FCurrentPlaying = sound;
    }
}

void TSoundPlayer::StopSequence(std::string_view Name) {
    const SoundLock lock;
    if (auto* sequence = FindSequence(Name)) {
        sequence->Stop();
        FCurrentPlaying = {};
    }
}

void TSoundPlayer::StopSound(std::string_view Name) {
    const SoundLock lock;
    if (auto* sound = SoundNamed(Name)) {
        sound->Stop();
        FCurrentPlaying = {};
    }
}

TRSound* TSoundPlayer::FindSound(std::string_view Name) const {
    const SoundLock lock;
    const auto found = std::ranges::find_if(FSounds, [Name](const TRSound* sound) {
        return EqualsIgnoringAsciiCase(sound->FName, Name);
    });
    return found != FSounds.end() ? *found : nullptr;
}

void TSoundPlayer::PauseAll() {
    const SoundLock lock;
    // Sounds of sequences are never in FSounds, so the sequences are paused themselves and the
    // second loop covers the registered project sounds.
    for (const auto& sequence : FSequences) {
        sequence->Pause();
    }
    for (auto* sound : FSounds) {
        sound->Pause();
    }
}

void TSoundPlayer::ResumeAll() {
    const SoundLock lock;
    for (const auto& sequence : FSequences) {
        sequence->Resume();
    }
    for (auto* sound : FSounds) {
        sound->Resume();
    }
}

void TSoundPlayer::StopAllSounds() {
    const SoundLock lock;
    for (auto* sound : FSounds) {
        sound->Stop();
    }
}

void TSoundPlayer::SetVolume(float Value) {
    const SoundLock lock;
    FVolume = Value;
    // With nothing current the level is only stored, and the next PlaySequence or PlaySound hands
    // it on.
    if (auto* const* sound = std::get_if<TRSound*>(&FCurrentPlaying)) {
        (*sound)->SetVolume(0, Value);
    } else if (auto* const* sequence = std::get_if<TRSndSequence*>(&FCurrentPlaying)) {
        (*sequence)->SetVolume(0, Value);
    }
}

void TSoundPlayer::CollectSounds(std::uint16_t SoundId, std::uint16_t ProjectId,
                                 std::vector<TRSound*>& List, bool Register, bool IncludeAll) {
    const SoundLock lock;
    // Brings in what was loaded since the last call, so that the lookups below see every project
    // and sequence.
    FSoundIndex.Update(FProjects, FSequences);
    FSoundIndex.CollectProjectSounds(SoundId, ProjectId, IncludeAll, List);
    // Has to run before the sequence sounds are appended, as it registers whatever List holds at
    // this point, including sounds the caller put there.
    if (Register) {
        for (auto* sound : List) {
            // The insert tells whether the sound is new: one bound by two banks enters FSounds
            // once, without a search of the vector.
            if (FRegistered.insert(sound).second) {
                FSounds.push_back(sound);
            }
        }
    }
    FSoundIndex.CollectSequenceSounds(SoundId, ProjectId, List);
}

void TSoundPlayer::RemoveSound(TRSound& Sound) {
    const SoundLock lock;
    Sound.Detach();
    // The set decides whether FSounds needs searching at all; a sequence's sound, or any sound
    // once FreeEverything has emptied the set, skips it.
    if (FRegistered.erase(&Sound) > 0) {
        std::erase(FSounds, &Sound);
    }
}

void TSoundPlayer::Link(std::uint16_t SoundId, std::uint16_t ProjectId, TRBankItem* Item) {
    const SoundLock lock;
    std::vector<TRSound*> sounds;
    // Several sounds may share the pair of ids, and each of them gets the same Item; with no match
    // nothing happens.
    CollectSounds(SoundId, ProjectId, sounds, true, false);
    for (auto* sound : sounds) {
        // A bank deleted earlier detached it; linked again, it plays again.
        sound->Enable();
        sound->SetSource(Item);
    }
}

void TSoundPlayer::Unlink(std::uint16_t SoundId, std::uint16_t ProjectId) {
    const SoundLock lock;
    std::vector<TRSound*> sounds;
    // Asks for all locations, so that sounds Link would leave out are detached too, and registers
    // none, since each is about to be removed.
    CollectSounds(SoundId, ProjectId, sounds, false, true);
    for (auto* sound : sounds) {
        RemoveSound(*sound);
    }
}

void TSoundPlayer::LoadProject(std::string_view Path) {
    ReadInto(FArchive, Path, FProjects, FProjectEntries);
}

void TSoundPlayer::LoadSequence(std::string_view Path) {
    ReadInto(FArchive, Path, FSequences, FSequenceEntries);
}

void TSoundPlayer::LoadBuiltInSequence() {
    auto sequence = ReadBuiltInSequence();
    // As in ReadInto, the room is made before either append, so that both lists grow or neither
    // does.
    FSequenceEntries.reserve(FSequenceEntries.size() + 1);
    FSequences.push_back(std::move(sequence));
    FSequenceEntries.push_back(nullptr);
}

void TSoundPlayer::LoadBank(std::string_view Path) {
    const auto* entry = FArchive.FindItem(Path);
    if (entry == nullptr) {
        return;
    }
    auto bank = std::make_unique<TRSoundGroupFile>(FArchive, this);
    bank->FEntry = entry;
    ReadEntry(*entry, [&bank](Stream& stream) { bank->LoadFromStream(stream); });
    // The bank joins the list only after a complete read; if the read throws, the local pointer
    // frees it and FBanks stays as it was.
    FBanks.push_back(std::move(bank));
}

void TSoundPlayer::DeleteBank(std::size_t Index) {
    // A bad Index throws here, before anything changes. The bank leaves the list first and is then
    // destroyed under the lock, so its sounds are detached in one step for other holders of the
    // lock.
    auto bank = std::move(FBanks.at(Index));
    FBanks.erase(FBanks.begin() + static_cast<std::ptrdiff_t>(Index));
    const SoundLock lock;
    bank.reset();
}

void TSoundPlayer::RelinkBank(std::size_t Index) {
    FBanks.at(Index)->Relink();
}

} // namespace vorlane

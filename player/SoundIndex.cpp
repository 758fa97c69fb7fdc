/*
 * Maps a pair of sound and project ids to the sounds that carry it, in one list from projects and
 * one from sequences. Update has to run before newly loaded files can be found, and Clear before
 * the projects and sequences are freed, since the index holds bare pointers to sounds they own.
 */
#include "player/SoundIndex.h"

#include "sound/Project.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"

namespace vorlane {
namespace {

// Project id in the high half, sound id in the low: project 2, sound 5 gives 0x00020005. The id is
// widened first because a uint16_t would be shifted as a signed int.
std::uint32_t KeyOf(std::uint16_t SoundId, std::uint16_t ProjectId) {
    return (std::uint32_t{ProjectId} << 16U) | SoundId;
}

} // namespace

void SoundIndex::Update(const std::vector<std::unique_ptr<TRSndProject>>& Projects,
                        const std::vector<std::unique_ptr<TRSndSequence>>& Sequences) {
    // Resumes where the last call stopped: with 3 indexed and 5 present, only positions 3 and 4
    // are visited, so no project is entered twice.
    for (; FProjectsIndexed < Projects.size(); ++FProjectsIndexed) {
        const auto& project = *Projects[FProjectsIndexed];
        for (const auto& sound : project.FSounds) {
            FSounds[KeyOf(sound->FSoundId, project.FProjectId)].OfProjects.push_back(sound.get());
        }
    }
    for (; FSequencesIndexed < Sequences.size(); ++FSequencesIndexed) {
        const auto& sequence = *Sequences[FSequencesIndexed];
        for (const auto& sound : sequence.FSounds) {
            FSounds[KeyOf(sound->FSoundId, sequence.FProjectId)].OfSequences.push_back(sound.get());
        }
    }
}

void SoundIndex::Clear() {
    FSounds.clear();
    FProjectsIndexed = 0;
    FSequencesIndexed = 0;
}

const SoundIndex::Sounds* SoundIndex::Find(std::uint16_t SoundId, std::uint16_t ProjectId) const {
    const auto found = FSounds.find(KeyOf(SoundId, ProjectId));
    return found != FSounds.end() ? &found->second : nullptr;
}

void SoundIndex::CollectProjectSounds(std::uint16_t SoundId, std::uint16_t ProjectId,
                                      bool IncludeAll, std::vector<TRSound*>& List) const {
    if (const auto* sounds = Find(SoundId, ProjectId)) {
        for (auto* sound : sounds->OfProjects) {
            if (IncludeAll || sound->MatchesLocation()) {
                List.push_back(sound);
            }
        }
    }
}

void SoundIndex::CollectSequenceSounds(std::uint16_t SoundId, std::uint16_t ProjectId,
                                       std::vector<TRSound*>& List) const {
    if (const auto* sounds = Find(SoundId, ProjectId)) {
        List.insert(List.end(), sounds->OfSequences.begin(), sounds->OfSequences.end());
    }
}

} // namespace vorlane

#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vorlane {

class TRSndProject;
class TRSndSequence;
class TRSound;

// The sounds of the facade's projects and sequences by their pair of ids, so
// that linking a bank header costs the sounds it binds, not a scan of every
// sound. A project's sounds go under the project's id (that of its first
// sound), a sequence's under the sequence's (that of its last).
class SoundIndex {
public:
    // Indexes the projects and sequences appended since the last call: the
    // facade's lists only grow until Clear.
    void Update(const std::vector<std::unique_ptr<TRSndProject>>& Projects,
                const std::vector<std::unique_ptr<TRSndSequence>>& Sequences);
    void Clear();

    // Appends the project sounds with these ids in load order, leaving out those
    // made for other locations unless IncludeAll.
    void CollectProjectSounds(std::uint16_t SoundId, std::uint16_t ProjectId, bool IncludeAll,
                              std::vector<TRSound*>& List) const;
    // Appends the sequence sounds with these ids in load order.
    void CollectSequenceSounds(std::uint16_t SoundId, std::uint16_t ProjectId,
                               std::vector<TRSound*>& List) const;

private:
    struct Sounds {
        std::vector<TRSound*> OfProjects;
        std::vector<TRSound*> OfSequences;
    };
    const Sounds* Find(std::uint16_t SoundId, std::uint16_t ProjectId) const;

    std::unordered_map<std::uint32_t, Sounds> FSounds;
    std::size_t FProjectsIndexed = 0;
    std::size_t FSequencesIndexed = 0;
};

} // namespace vorlane

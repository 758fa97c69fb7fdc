/*
 * Checks which sounds SoundIndex finds for a sound id and a project id, over projects and
 * sequences read from streams in memory. Each lookup through Loaded first updates the index from
 * both lists and then collects. The results are plain pointers to sounds the loaded objects own,
 * so they hold only while those objects live.
 */
#include "player/SoundIndex.h"
#include "sound/Location.h"
#include "sound/Project.h"
#include "sound/Sequence.h"
#include "tests/sound/ObjectStreamFixtures.h"
#include "tools/writers/ObjectStreamWriter.h"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

using Sounds = std::vector<TRSound*>;

// Fills the object by its own LoadFromStream, so the ids and sounds come from the written bytes.
template <typename Object> std::unique_ptr<Object> Read(const std::vector<std::byte>& bytes) {
    auto stream = test::StreamOf(bytes);
    auto object = std::make_unique<Object>();
    object->LoadFromStream(stream);
    return object;
}

tools::SoundRecipe Sound(std::string name, std::uint16_t soundId, std::uint16_t projectId,
                         std::vector<tools::SettingRecipe> settings = {}) {
    return {.name = std::move(name),
            .soundId = soundId,
            .projectId = projectId,
            .settings = std::move(settings)};
}

struct Loaded {
    std::vector<std::unique_ptr<TRSndProject>> projects;
    std::vector<std::unique_ptr<TRSndSequence>> sequences;
    SoundIndex index;

    Sounds OfProjects(std::uint16_t soundId, std::uint16_t projectId, bool includeAll) {
        index.Update(projects, sequences);
        Sounds found;
        index.CollectProjectSounds(soundId, projectId, includeAll, found);
        return found;
    }
    Sounds OfSequences(std::uint16_t soundId, std::uint16_t projectId) {
        index.Update(projects, sequences);
        Sounds found;
        index.CollectSequenceSounds(soundId, projectId, found);
        return found;
    }
};

// A project's sounds go under the project's id (its first sound's), a
// sequence's under the sequence's (its last sound's), in load order; projects
// loaded after a lookup are found by the next one.
TEST(SoundIndexTest, FindsSoundsByTheirObjectsIdsInLoadOrder) {
    // The project goes under 7 because of "any", its first sound, and the sequence under 7 because
    // of "c", its last.
    Loaded loaded;
    loaded.projects.push_back(Read<TRSndProject>(tools::ProjectFile(
        {.sounds = {Sound("any", 3, 7), Sound("here", 3, 8, {{.world = 6}}), Sound("x", 4, 7)}})));
    loaded.sequences.push_back(Read<TRSndSequence>(tools::SequenceFile(
        {.name = "s", .sounds = {Sound("a", 3, 5), Sound("b", 3, 7), Sound("c", 4, 7)}})));
    const auto& first = loaded.projects[0]->FSounds;
    const auto& inSequence = loaded.sequences[0]->FSounds;

    SetLocation({5, 0, 0});
    // In world 5 the sound "here", set for world 6, is left out; with includeAll it is found all
    // the same.
    EXPECT_EQ(loaded.OfProjects(3, 7, false), Sounds{first[0].get()});
    EXPECT_EQ(loaded.OfProjects(3, 7, true), (Sounds{first[0].get(), first[1].get()}));
    EXPECT_TRUE(loaded.OfProjects(3, 8, true).empty()); // the sound's own project id counts not
    EXPECT_EQ(loaded.OfSequences(3, 7), (Sounds{inSequence[0].get(), inSequence[1].get()}));
    // 5 is the id of "a" alone, not that of its sequence.
    EXPECT_TRUE(loaded.OfSequences(3, 5).empty());

    loaded.projects.push_back(
        Read<TRSndProject>(tools::ProjectFile({.sounds = {Sound("later", 3, 7)}})));
    SetLocation({6, 0, 0});
    // World 6 now lets "here" in, and the project loaded later comes after the first.
    EXPECT_EQ(loaded.OfProjects(3, 7, false),
              (Sounds{first[0].get(), first[1].get(), loaded.projects[1]->FSounds[0].get()}));

    // Cleared before the objects go, since it gives out pointers to their sounds; the next lookup
    // updates it from empty lists.
    loaded.index.Clear();
    loaded.projects.clear();
    loaded.sequences.clear();
    EXPECT_TRUE(loaded.OfProjects(3, 7, true).empty());
    SetLocation({});
}

} // namespace
} // namespace vorlane

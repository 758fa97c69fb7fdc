/*
 * Builds small sequence recipes for the sequencer tests and turns them into playable sequences on
 * a PlaybackFixture. Member and FamilyOf fill in recipes, SequenceWithRecords backs the sounds
 * with constant records, and Sounds reduces trace events to names. As the sample value tells which
 * sound played, a test can check the mix against the trace.
 */
#pragma once

#include "tests/sound/PlaybackFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace vorlane::test {

constexpr std::uint16_t kProject = 9;

// A sequence member that plays its record once (or as loops says) at full level.
inline tools::SoundRecipe Member(std::string name, std::uint16_t id,
                                 tools::OptionalValue loops = tools::S32(0)) {
    return {.name = std::move(name),
            .soundId = id,
            .projectId = kProject,
            .values = {.volume = tools::F32(0), .loopCount = std::move(loops)}};
}

// Delays in seconds; absent ones are 0.
struct Delays {
    float start = 0.0F;
    float sound = 0.0F;
    float cycle = 0.0F;
};

inline tools::FamilyRecipe FamilyOf(std::string name, std::vector<std::string> members,
                                    std::int32_t mode, std::int32_t loops, Delays delays = {}) {
    return {.name = std::move(name),
            .members = std::move(members),
            .mode = mode,
            .volume = tools::F32(0),
            .loopCount = tools::S32(loops),
            .startDelay = tools::F32(delays.start),
            .soundDelay = tools::F32(delays.sound),
            .cycleDelay = tools::F32(delays.cycle)};
}

// A sequence whose sounds each play one constant record: frames long, value id x 1000.
inline TRSndSequence& SequenceWithRecords(PlaybackFixture& fixture,
                                          const tools::SequenceRecipe& recipe,
                                          const std::vector<std::size_t>& frames) {
    // The headers come first and the bank is loaded last, so that LoadBank sees both the records
    // and the sequence. frames needs an entry for each sound: at() throws when it is shorter.
    for (std::size_t i = 0; i < recipe.sounds.size(); ++i) {
        const auto id = recipe.sounds[i].soundId;
        // Id 2 gives 2000; ids above 32 would not fit a 16-bit sample.
        const auto record = fixture.Constant(frames.at(i), static_cast<std::int16_t>(id * 1000));
        fixture.bank.Header(id, kProject, record);
    }
    auto& sequence = fixture.AddSequence(recipe);
    fixture.LoadBank();
    return sequence;
}

inline std::vector<std::string> Sounds(const std::vector<TraceRecord>& events) {
    std::vector<std::string> names;
    names.reserve(events.size());
    for (const auto& event : events) {
        names.push_back(event.sound);
    }
    return names;
}

} // namespace vorlane::test

/*
 * Gathers the names from the sequence and the sound found under the track's name into one set,
 * which sorts them and drops duplicates.
 */
#include "player/TrackMixNames.h"

#include "player/SoundPlayer.h"
#include "sound/Sequence.h"

#include <set>

namespace vorlane {

std::vector<std::string> TrackMixNames(const TSoundPlayer& Player, std::string_view Track) {
    std::set<std::string> names;
    if (const auto* sequence = Player.FindSequence(Track)) {
        for (const auto& family : sequence->FFamilies) {
            if (family->CanDraw()) { // the others never sound
                names.insert(family->FName);
            }
        }
    }
    // Looked up even when a sequence was found.
    if (const auto* sound = Player.SoundNamed(Track)) {
        names.insert(sound->FName);
    }
    return {names.begin(), names.end()};
}

} // namespace vorlane

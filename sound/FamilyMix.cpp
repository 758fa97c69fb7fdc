/*
 * Keeps two name sets, muted and soloed, and derives each family's gain from them on demand.
 * Changes go through Toggle or Clear, which call TRSound::ApplyFamilyMix only when a set really
 * changed, still under the sound lock.
 */
#include "sound/FamilyMix.h"

#include "sound/Immortal.h"
#include "sound/Sound.h"
#include "sound/SoundLock.h"

#include <set>

namespace vorlane::FamilyMix {
namespace {

struct MixState {
    std::set<std::string, std::less<>> muted;
    std::set<std::string, std::less<>> soloed;
};

MixState& State() {
    static Immortal<MixState> state;
    return state.Get();
}

// The caller holds the sound lock. Asking for the state a name already has returns early, so the
// mix is not applied again.
void Toggle(std::set<std::string, std::less<>>& names, std::string_view name, bool on) {
    const auto found = names.find(name);
    if (on == (found != names.end())) {
        return;
    }
    if (on) {
        names.emplace(name);
    } else {
        names.erase(found);
    }
    TRSound::ApplyFamilyMix();
}

std::vector<std::string> Sorted(const std::set<std::string, std::less<>>& names) {
    // The argument is only a reference; the names are copied under this lock.
    const SoundLock lock;
    return {names.begin(), names.end()};
}

} // namespace

void SetMuted(std::string_view name, bool muted) {
    const SoundLock lock;
    Toggle(State().muted, name, muted);
}

void SetSoloed(std::string_view name, bool soloed) {
    const SoundLock lock;
    Toggle(State().soloed, name, soloed);
}

bool Muted(std::string_view name) {
    const SoundLock lock;
    return State().muted.contains(name);
}

bool Soloed(std::string_view name) {
    const SoundLock lock;
    return State().soloed.contains(name);
}

void Clear() {
    const SoundLock lock;
    if (State().muted.empty() && State().soloed.empty()) {
        return;
    }
    // Both sets are emptied before the mix is applied once, so no half-cleared state is applied.
    State().muted.clear();
    State().soloed.clear();
    TRSound::ApplyFamilyMix();
}

float Gain(std::string_view name) {
    const SoundLock lock;
    const auto& state = State();
    // Mute wins over solo: with A and B soloed and A muted, A gets 0, B 1 and an unlisted C 0.
    const bool heard =
        !state.muted.contains(name) && (state.soloed.empty() || state.soloed.contains(name));
    return heard ? 1.0F : 0.0F;
}

std::vector<std::string> MutedNames() {
    return Sorted(State().muted);
}

std::vector<std::string> SoloedNames() {
    return Sorted(State().soloed);
}

} // namespace vorlane::FamilyMix

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// Which families are heard, by family name (a sound that no family plays goes
// by its own name). The state is process-wide and lasts while the program runs,
// so a family keeps it from track to track. A family is heard unless it is
// muted, or some family is soloed and it is not.
//
// Muting changes what a family's sounds put out, never what the family draws,
// when, or for how long: its sounds play on at gain 0 and keep their place in
// time. A change reaches the sounds playing at once (a short slide, so that it
// does not click). Every call takes the sound lock.
namespace FamilyMix {

void SetMuted(std::string_view name, bool muted);
void SetSoloed(std::string_view name, bool soloed);
bool Muted(std::string_view name);
bool Soloed(std::string_view name);
// Unmutes and unsoloes everything.
void Clear();
// 1 when the name is heard, else 0.
float Gain(std::string_view name);
// The names muted and soloed, sorted.
std::vector<std::string> MutedNames();
std::vector<std::string> SoloedNames();

} // namespace FamilyMix

} // namespace vorlane

#include "tools/demo/DemoArrangements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorlane::tools {
namespace {

using enum DemoRole;

struct RoleRecipe {
    DemoRole role;
    std::string_view name;
    std::int32_t loops;
};

constexpr std::array<RoleRecipe, 17> kRoles{{
    {Pad, "Pad", -1},
    {PadLong, "PadLong", 1},
    {Arp, "Arp", 0},
    {Bells, "Bells", 1},
    {Plucks, "Plucks", 0},
    {Bass, "Bass", 0},
    {BassLine, "BassLine", 0},
    {Perc, "Perc", 0},
    {Drums, "Drums", 0},
    {Sting, "Sting", 0},
    {Hit, "Hit", 0},
    {ArpA, "ArpA", 0},
    {ArpB, "ArpB", 0},
    {BellsA, "BellsA", 0},
    {BellsB, "BellsB", 0},
    {PlucksA, "PlucksA", 0},
    {PlucksB, "PlucksB", 0},
}};

const RoleRecipe& RecipeOf(DemoRole role) {
    return kRoles.at(static_cast<std::size_t>(role));
}

// The stinger is one bar on the third chord of the progression, where the accents land.
constexpr std::uint32_t kStingerVariant = 2;

// A stretch of musical time.
struct Span {
    double phrases = 0.0;
    double bars = 0.0;
    double seconds = 0.0;

    double In(const AreaTiming& timing) const {
        return phrases * timing.phrase + bars * timing.bar + seconds;
    }
};

struct FamilyPlan {
    std::string_view name;
    std::int32_t mode; // 0 in order, 1 random, 2 shuffle
    std::vector<DemoRole> members;
    InitValueSpec volume;
    std::int32_t loops;
    Span start{};
    Span sound{};
    Span cycle{};
    // The track's variation turns the member order by whole phrases: members a phrase
    // long turn by one, half-phrase members by two, so that every clip keeps its chords.
    std::size_t turn = 0;
    std::optional<std::string> note{};
};

struct ArrangementPlan {
    float timeScale;
    std::int32_t loops;
    std::vector<FamilyPlan> families;
    // The sequence's volume (level units, about a dB each): what brings the arrangement's
    // integrated loudness, measured on the Auto advance render, to -18 LUFS.
    float level;
};

// A melody ends on a phrase end, where the beds end their cycles too. The beds start this
// much later, so that they meet their cycle end after the melody has ended and stop there; the
// rhythm of Full, which must stop after the pad, twice as much.
constexpr double kBedLag = 0.02;

// Every arrangement plays its melody once through (a long family: it ends with its cycle) over
// a bed, two phrases long (Full: three) with Auto advance: an opening, then a development
// where the melody changes hands or the rhythm comes in, ending on the turnaround. Delays are
// whole phrases, so that every family plays the same chord at the same time; the accents
// fall on the third bar, away from the phrase ends where the other families meet.
const ArrangementPlan& PlanOf(Arrangement arrangement) {
    static const std::vector<ArrangementPlan> plans{
        // Full: pad and arpeggios, then bells with bass and drums, then the arpeggios again
        // with accents.
        {1.0F,
         -1,
         {{"PAD", 0, {Pad}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Melody", 0, {Arp, Bells, Arp}, F32(0.0F), -1, {}, {}, {1}, 1},
          {"Rhythm", 2, {Bass, Perc}, F32(-1.0F), -1, {1, 0, 2 * kBedLag}},
          {"Accents", 1, {Sting}, Range(-5.0F, -3.0F), -1, {2, 2}, {1, -1}}},
         0.4F},
        // Band: no pad; the bass carries the melody, which passes from plucks to bells and
        // back, and the drums join for the second phrase (at half time scale).
        {0.5F,
         -1,
         {{"Melody", 0, {PlucksA, BellsB, BellsA, PlucksB}, F32(0.0F), -1, {}, {}, {}, 2},
          {"Bass", 0, {BassLine}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Beat", 1, {Perc}, F32(-2.0F), -1, {1, 0, 2 * kBedLag}}},
         -0.6F},
        // Pads: a long pad, bells over its second pass.
        {1.0F,
         1,
         {{"PAD", 0, {PadLong}, F32(-1.0F), -1}, {"EFXPAD", 2, {Bells}, F32(-2.0F), -1, {1}}},
         1.5F},
        // Solo: one melody over the pad, bells and plucks in turn every half phrase.
        {1.0F,
         -1,
         {{"PAD", 0, {Pad}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Theme", 0, {BellsA, PlucksB, PlucksA, BellsB}, F32(0.0F), -1, {}, {}, {1}, 2, "solo"}},
         1.7F},
        // Drive: pad, melody and a drum clip every phrase.
        {1.0F,
         -1,
         {{"PAD", 0, {Pad}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Melody", 0, {PlucksA, ArpB, ArpA, PlucksB}, F32(0.0F), -1, {}, {}, {}, 2},
          {"Beat", 1, {Drums}, F32(-2.0F), -1, {0.5}, {0, 6}}},
         3.2F},
        // Duet: bells and arpeggios answer each other over the pad, a stinger every phrase.
        {1.0F,
         -1,
         {{"PAD", 0, {Pad}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Melody", 0, {BellsA, ArpB, ArpA, BellsB}, F32(0.0F), 1, {}, {}, {}, 2},
          {"Accents", 1, {Hit}, F32(-3.0F), 3, {0.5}, {1, -1, -1}}},
         1.3F},
        // Groove: pad, with the bass under the first phrase and the drums under the second
        // (a pad family by its size), under the melody.
        {1.0F,
         2,
         {{"PAD", 0, {Pad}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Groove", 0, {Bass, Perc}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Melody", 0, {ArpA, PlucksB, PlucksA, ArpB}, F32(0.0F), -1, {}, {}, {}, 2}},
         0.7F},
    };
    return plans[static_cast<std::size_t>(arrangement)];
}

// Sounds on every location; the pad is a little softer on node 91 and would stop looping on
// a location the player never selects.
std::vector<SettingSpec> SettingsOf(DemoRole role) {
    if (role != Pad) {
        return {};
    }
    SettingSpec softer{6, 6, 91, {}};
    softer.values.volume = F32(-2.0F);
    SettingSpec elsewhere{3, 3, 3, {}};
    elsewhere.values.loopCount = S32(0);
    return {softer, elsewhere};
}

SoundSpec SoundOf(DemoRole role, std::uint16_t projectId) {
    const RoleRecipe& recipe = RecipeOf(role);
    SoundSpec sound{std::string(recipe.name), SoundIdOf(role), projectId};
    sound.values.volume = F32(0.0F);
    sound.values.fadeIn = F32(0.0F);
    sound.values.fadeOut = F32(0.0F);
    sound.values.valueA = F32(1.0F);
    sound.values.loopCount = S32(recipe.loops);
    sound.values.valueC = Vector3(1.0F, 0.0F, 0.0F);
    sound.settings = SettingsOf(role);
    sound.reserved = {1, 0, 0, 0, 0, 0, 0, 0};
    return sound;
}

float Seconds(const Span& span, const AreaTiming& timing, float scale = 1.0F) {
    return static_cast<float>(span.In(timing) / scale);
}

FamilySpec FamilyOf(const FamilyPlan& plan, unsigned variation, const AreaTiming& timing,
                    float timeScale) {
    FamilySpec family{std::string(plan.name)};
    std::vector<DemoRole> members = plan.members;
    if (plan.turn > 0) {
        const auto turn = static_cast<std::ptrdiff_t>(variation * plan.turn % members.size());
        std::rotate(members.begin(), members.begin() + turn, members.end());
    }
    for (const DemoRole role : members) {
        family.members.emplace_back(RecipeOf(role).name);
    }
    family.mode = plan.mode;
    family.note = plan.note;
    family.volume = plan.volume;
    family.loopCount = S32(plan.loops);
    // The start delay is not scaled by the sequence's time scale; the others are.
    family.startDelay = F32(Seconds(plan.start, timing));
    family.soundDelay = F32(Seconds(plan.sound, timing, timeScale));
    family.cycleDelay = F32(Seconds(plan.cycle, timing, timeScale));
    return family;
}

} // namespace

DemoSource RoleSource(DemoRole role, const std::string& piece) {
    const auto pair = [&](ClipKind kind) {
        return SeqGroup({ClipRecord(piece, kind, 0), ClipRecord(piece, kind, 1)});
    };
    const auto half = [&](ClipKind kind, std::uint32_t variant) {
        return ClipRecord(piece, kind, variant);
    };
    // A pick among the variants of a clip: a looping family's passes differ.
    const auto any = [&](ClipKind kind, std::initializer_list<std::uint32_t> variants) {
        std::vector<DemoSource> members;
        for (const std::uint32_t variant : variants) {
            members.push_back(ClipRecord(piece, kind, variant));
        }
        return RandomGroup(std::move(members));
    };
    DemoSource groove = any(ClipKind::Percussion, {0, 1, 2});
    DemoSource stinger = ClipRecord(piece, ClipKind::Stinger, kStingerVariant);
    switch (role) {
    case Pad:
    case PadLong:
        return SeqGroup({ClipRecord(piece, ClipKind::Pad, 0), any(ClipKind::Pad, {1, 3, 5})});
    case Arp:
        return pair(ClipKind::Arpeggio);
    case Bells:
        return RandomGroup({LoopGroup(
            {ClipRecord(piece, ClipKind::Bells, 0), ClipRecord(piece, ClipKind::Bells, 1)})});
    case Plucks:
        return pair(ClipKind::Plucks);
    case Bass:
    case BassLine:
        return SeqGroup({any(ClipKind::Bass, {0, 2}), any(ClipKind::Bass, {1, 5})});
    case Perc:
        return SeqGroup({groove, groove, groove, half(ClipKind::Percussion, 3)});
    case Drums:
        return groove;
    case Sting:
        return stinger;
    case ArpA:
    case ArpB:
        return half(ClipKind::Arpeggio, role == ArpA ? 0 : 1);
    case BellsA:
    case BellsB:
        return half(ClipKind::Bells, role == BellsA ? 0 : 1);
    case PlucksA:
    case PlucksB:
        return half(ClipKind::Plucks, role == PlucksA ? 0 : 1);
    case Hit:
        break;
    }
    return SeqGroup({stinger, SilenceRecord(1)});
}

std::vector<DemoRole> RolesOf(Arrangement arrangement) {
    std::set<DemoRole> used;
    for (const FamilyPlan& family : PlanOf(arrangement).families) {
        used.insert(family.members.begin(), family.members.end());
    }
    return {used.begin(), used.end()};
}

std::uint16_t SoundIdOf(DemoRole role) {
    return static_cast<std::uint16_t>(static_cast<unsigned>(role) + 1);
}

AreaTiming TimingOf(const AreaStyle& style, DemoSize size) {
    return {2.0 * DemoClipSeconds(style, ClipKind::Pad, size),
            DemoClipSeconds(style, ClipKind::Stinger, size)};
}

SequenceSpec ArrangeSequence(std::string_view trackId, Arrangement arrangement, unsigned variation,
                             const AreaTiming& timing, std::uint16_t projectId) {
    const ArrangementPlan& plan = PlanOf(arrangement);
    SequenceSpec sequence{std::string(trackId)};
    sequence.volume = F32(plan.level);
    sequence.loopCount = S32(plan.loops);
    sequence.timeScale = F32(plan.timeScale);
    for (const FamilyPlan& family : plan.families) {
        sequence.families.push_back(FamilyOf(family, variation, timing, plan.timeScale));
    }
    for (const DemoRole role : RolesOf(arrangement)) {
        sequence.sounds.push_back(SoundOf(role, projectId));
    }
    return sequence;
}

} // namespace vorlane::tools

#include "tools/demo/DemoArrangements.h"

#include "tools/demo/SynthDsp.h"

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
    // The sound's volume: what enters alone is lifted towards the ensemble's loudness, so that
    // a track's loudness range stays small.
    float level = 0.0F;
};

constexpr std::array<RoleRecipe, 24> kRoles{{
    {Pad, "Pad", -1},
    {PadLong, "PadLong", 1},
    {Bells, "Bells", 1},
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
    {SparseBellsA, "SparseBellsA", 0},
    {SparseBellsB, "SparseBellsB", 0},
    {SparsePlucksA, "SparsePlucksA", 0},
    {SparsePlucksB, "SparsePlucksB", 0},
    {CountIn, "CountIn", 0, 7.0F},
    {IntroArp, "IntroArp", 0, 3.0F},
    {IntroBells, "IntroBells", 0, 3.0F},
    {IntroPlucks, "IntroPlucks", 0, 3.0F},
    {IntroBass, "IntroBass", 0, 2.0F},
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
    std::int32_t mode;             // 0 in order, 1 random, 2 shuffle
    std::vector<DemoRole> members; // none for the melody: the track's form gives them
    InitValueRecipe volume;
    std::int32_t loops;
    Span start{}; // from the entry: where the bed starts, or the melody
    Span sound{};
    Span cycle{};
    std::optional<std::string> note{};

    bool IsMelody() const { return members.empty(); }
};

// The melody's instruments: the lead states the motif and returns with it, the answer is a
// second voice (bells or plucks, which have a sparse line for the breakdown).
struct Voicing {
    ClipKind lead;
    ClipKind answer;
};

struct ArrangementPlan {
    float timeScale;
    std::int32_t loops;
    std::vector<FamilyPlan> families;
    // The sequence's volume (level units, about a dB each): what brings the arrangement's
    // integrated loudness, measured on the Auto advance render, to -18 LUFS.
    float level;
    Voicing voicing{ClipKind::Bells, ClipKind::Plucks};
    bool drums = false; // may enter with the drums
    bool longForm = false;
    bool pad = true; // may enter with the bed
};

// The beds start this much after their place in the form, so that they meet their cycle end
// after the melody has ended and stop there; the rhythm of Full, which must stop after the
// pad, twice as much.
constexpr double kBedLag = 0.02;

// Every arrangement but Pads plays its melody once through, its form (a long family: it ends
// with its cycle) over a bed, with Auto advance. Bed delays are whole phrases from the bed's
// entry, so that every family plays the same chord at the same time; the accents fall on the
// third bar, away from the phrase ends where the other families meet.
const ArrangementPlan& PlanOf(Arrangement arrangement) {
    const FamilyPlan melody{"Melody", 0, {}, F32(0.0F), -1};
    static const std::vector<ArrangementPlan> plans{
        // Full: pad, then bass and drums after a phrase, accents after two.
        {1.0F,
         -1,
         {{"PAD", 0, {Pad}, F32(-1.0F), -1, {0, 0, kBedLag}},
          melody,
          {"Rhythm", 2, {Bass, Perc}, F32(-1.0F), -1, {1, 0, 2 * kBedLag}},
          {"Accents", 1, {Sting}, Range(-5.0F, -3.0F), -1, {2, 2}, {1, -1}}},
         -0.6F,
         {ClipKind::Bells, ClipKind::Plucks},
         true,
         true},
        // Band: no pad; the bass carries the melody, and the drums join for the second phrase
        // (at half time scale).
        {0.5F,
         -1,
         {melody,
          {"Bass", 0, {BassLine}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Beat", 1, {Perc}, F32(-2.0F), -1, {1, 0, 2 * kBedLag}}},
         -0.7F,
         {ClipKind::Plucks, ClipKind::Bells},
         true,
         false,
         false},
        // Pads: a long pad, bells over its second pass.
        {1.0F,
         1,
         {{"PAD", 0, {PadLong}, F32(-1.0F), -1}, {"EFXPAD", 2, {Bells}, F32(-2.0F), -1, {1}}},
         1.9F},
        // Solo: one melody over the pad.
        {1.0F,
         -1,
         {{"PAD", 0, {Pad}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Theme", 0, {}, F32(0.0F), -1, {}, {}, {}, "solo"}},
         0.0F},
        // Drive: pad, melody and a drum clip every phrase.
        {1.0F,
         -1,
         {{"PAD", 0, {Pad}, F32(-1.0F), -1, {0, 0, kBedLag}},
          melody,
          {"Beat", 1, {Drums}, F32(-2.0F), -1, {0.5}, {0, 6}}},
         0.4F,
         {ClipKind::Plucks, ClipKind::Bells},
         true},
        // Duet: bells and arpeggios answer each other over the pad, a stinger every phrase.
        {1.0F,
         -1,
         {{"PAD", 0, {Pad}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Melody", 0, {}, F32(0.0F), 1},
          {"Accents", 1, {Hit}, F32(-3.0F), 3, {0.5}, {1, -1, -1}}},
         0.9F,
         {ClipKind::Arpeggio, ClipKind::Bells}},
        // Groove: pad, with the bass under the first phrase and the drums under the second
        // (a pad family by its size), under the melody.
        {1.0F,
         2,
         {{"PAD", 0, {Pad}, F32(-1.0F), -1, {0, 0, kBedLag}},
          {"Groove", 0, {Bass, Perc}, F32(-1.0F), -1, {0, 0, kBedLag}},
          melody},
         -0.9F,
         {ClipKind::Bells, ClipKind::Plucks},
         true,
         false,
         false},
    };
    return plans[static_cast<std::size_t>(arrangement)];
}

bool HasMelody(const ArrangementPlan& plan) {
    return std::any_of(plan.families.begin(), plan.families.end(),
                       [](const FamilyPlan& family) { return family.IsMelody(); });
}

// The grammar's bodies, in half phrases: the motif, then two of an answer, a breakdown and a
// build, and its return (or an outro after it). The long form of Full has one section more.
using Body = std::vector<Section>;
const std::vector<Body>& Bodies(bool longForm) {
    using enum Section;
    static const std::vector<Body> shortBodies{
        {A, B, Breakdown, Return},
        {A, Build, B, Return},
        {A, B, Return, Outro},
        {A, Breakdown, Build, Return},
    };
    static const std::vector<Body> longBodies{
        {A, B, Breakdown, Build, Return},
        {A, Build, B, Return, Outro},
        {A, Breakdown, B, Build, Return},
    };
    return longForm ? longBodies : shortBodies;
}

DemoRole HalfRole(ClipKind kind, unsigned half) {
    switch (kind) {
    case ClipKind::Arpeggio:
        return half == 0 ? ArpA : ArpB;
    case ClipKind::Plucks:
        return half == 0 ? PlucksA : PlucksB;
    default:
        break;
    }
    return half == 0 ? BellsA : BellsB;
}

DemoRole SparseRole(ClipKind kind, unsigned half) {
    if (kind == ClipKind::Plucks) {
        return half == 0 ? SparsePlucksA : SparsePlucksB;
    }
    return half == 0 ? SparseBellsA : SparseBellsB;
}

// The melody's roles; sections alternate between the halves of the progression. The melody
// enters half a phrase after the track starts: in the bed's second half when the bed entered
// first, with the bed's first half after another entry.
std::vector<DemoRole> MelodyRoles(const Voicing& voicing, const TrackForm& form) {
    std::vector<DemoRole> roles;
    unsigned half = form.entry == Entry::Bed ? 1 : 0;
    const ClipKind sparse = voicing.lead == ClipKind::Arpeggio ? voicing.answer : voicing.lead;
    for (const Section section : form.sections) {
        switch (section) {
        case Section::A:
        case Section::Return:
            roles.push_back(HalfRole(voicing.lead, half));
            break;
        case Section::B:
            roles.push_back(HalfRole(voicing.answer, half));
            break;
        case Section::Breakdown:
            roles.push_back(SparseRole(voicing.answer, half));
            break;
        case Section::Build:
            roles.push_back(HalfRole(ClipKind::Arpeggio, half));
            break;
        case Section::Outro:
            roles.push_back(SparseRole(sparse, half));
            break;
        }
        half = 1 - half;
    }
    return roles;
}

std::vector<DemoRole> MembersOf(const FamilyPlan& family, const ArrangementPlan& plan,
                                const TrackForm& form) {
    return family.IsMelody() ? MelodyRoles(plan.voicing, form) : family.members;
}

DemoRole IntroRole(const ArrangementPlan& plan, Entry entry) {
    switch (entry) {
    case Entry::Drums:
        return CountIn;
    case Entry::Solo:
        return plan.voicing.lead == ClipKind::Arpeggio ? IntroArp
               : plan.voicing.lead == ClipKind::Plucks ? IntroPlucks
                                                       : IntroBells;
    case Entry::Bed:
        break;
    }
    return IntroBass;
}

// The entry: a family of one sound, played once (a plain family: it neither waits for the
// melody nor holds the track's end).
FamilyPlan IntroFamily(const ArrangementPlan& plan, Entry entry) {
    return {"Intro", 1, {IntroRole(plan, entry)}, F32(0.0F), 0};
}

// The families of the sequence: the entry first, then the arrangement's.
std::vector<FamilyPlan> FamiliesOf(const ArrangementPlan& plan, const TrackForm& form) {
    std::vector<FamilyPlan> families;
    if (HasMelody(plan)) {
        families.push_back(IntroFamily(plan, form.entry));
    }
    families.insert(families.end(), plan.families.begin(), plan.families.end());
    return families;
}

// Sounds on every location; the pad is a little softer on node 91 and would stop looping on
// a location the player never selects.
std::vector<SettingRecipe> SettingsOf(DemoRole role) {
    if (role != Pad) {
        return {};
    }
    SettingRecipe softer{6, 6, 91, {}};
    softer.values.volume = F32(-2.0F);
    SettingRecipe elsewhere{3, 3, 3, {}};
    elsewhere.values.loopCount = S32(0);
    return {softer, elsewhere};
}

SoundRecipe SoundOf(DemoRole role, std::uint16_t projectId) {
    const RoleRecipe& recipe = RecipeOf(role);
    SoundRecipe sound{std::string(recipe.name), SoundIdOf(role), projectId};
    sound.values.volume = F32(recipe.level);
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

// Where the family starts: the entry at once, with the bed when the bed enters first; the
// melody, and the beds after another entry, half a phrase later.
Span StartOf(const FamilyPlan& family, const TrackForm& form) {
    Span start = family.start;
    const bool entry = family.name == "Intro" || (form.entry == Entry::Bed && !family.IsMelody());
    if (!entry) {
        start.phrases += 0.5;
    }
    return start;
}

FamilyRecipe FamilyOf(const FamilyPlan& plan, const std::vector<DemoRole>& members,
                      const Span& start, const AreaTiming& timing, float timeScale) {
    FamilyRecipe family{std::string(plan.name)};
    for (const DemoRole role : members) {
        family.members.emplace_back(RecipeOf(role).name);
    }
    family.mode = plan.mode;
    family.note = plan.note;
    family.volume = plan.volume;
    family.loopCount = S32(plan.loops);
    // The start delay is not scaled by the sequence's time scale; the others are.
    family.startDelay = F32(Seconds(start, timing));
    family.soundDelay = F32(Seconds(plan.sound, timing, timeScale));
    family.cycleDelay = F32(Seconds(plan.cycle, timing, timeScale));
    return family;
}

} // namespace

DemoSource RoleSource(DemoRole role, const std::string& piece) {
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
    case Bells:
        return RandomGroup({LoopGroup(
            {ClipRecord(piece, ClipKind::Bells, 0), ClipRecord(piece, ClipKind::Bells, 1)})});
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
    case SparseBellsA:
    case SparseBellsB:
        return half(ClipKind::Bells, kFirstSparseVariant + (role == SparseBellsA ? 0 : 1));
    case SparsePlucksA:
    case SparsePlucksB:
        return half(ClipKind::Plucks, kFirstSparseVariant + (role == SparsePlucksA ? 0 : 1));
    case CountIn:
        return SeqGroup({any(ClipKind::Percussion, {0, 2}), half(ClipKind::Percussion, 1)});
    case IntroArp:
        return half(ClipKind::Arpeggio, 1);
    case IntroBells:
        return half(ClipKind::Bells, 1);
    case IntroPlucks:
        return half(ClipKind::Plucks, 1);
    case IntroBass:
        return any(ClipKind::Bass, {0, 2});
    case Hit:
        break;
    }
    return SeqGroup({stinger, SilenceRecord(1)});
}

TrackForm FormOf(Arrangement arrangement, unsigned variation, std::uint64_t seed) {
    const ArrangementPlan& plan = PlanOf(arrangement);
    if (!HasMelody(plan)) {
        return {Entry::Bed, {}};
    }
    const std::vector<Body>& bodies = Bodies(plan.longForm);
    TrackForm form{Entry::Bed, bodies[variation % bodies.size()]};
    Prng random(MixSeed({seed, 0xF0A3ULL}));
    std::vector<Entry> entries{Entry::Solo};
    if (plan.pad) {
        entries.push_back(Entry::Bed);
    }
    if (plan.drums) {
        entries.push_back(Entry::Drums);
    }
    form.entry = entries[random.Index(static_cast<std::uint32_t>(entries.size()))];
    // The melody ends with a cycle of the beds, which started half a phrase before it when the
    // bed entered first: an odd number of half phrases then, an even one otherwise.
    const bool odd = form.sections.size() % 2 == 1;
    if (odd != (form.entry == Entry::Bed)) {
        if (form.sections.back() == Section::Outro) {
            const bool builds = std::find(form.sections.begin(), form.sections.end(),
                                          Section::Build) != form.sections.end();
            form.sections.insert(form.sections.begin() + 1, builds ? Section::B : Section::Build);
        } else {
            form.sections.push_back(Section::Outro);
        }
    }
    return form;
}

std::vector<DemoRole> RolesOf(Arrangement arrangement, const TrackForm& form) {
    const ArrangementPlan& plan = PlanOf(arrangement);
    std::set<DemoRole> used;
    for (const FamilyPlan& family : FamiliesOf(plan, form)) {
        const std::vector<DemoRole> members = MembersOf(family, plan, form);
        used.insert(members.begin(), members.end());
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

SequenceRecipe ArrangeSequence(std::string_view trackId, Arrangement arrangement,
                               const TrackForm& form, const AreaTiming& timing,
                               std::uint16_t projectId) {
    const ArrangementPlan& plan = PlanOf(arrangement);
    SequenceRecipe sequence{std::string(trackId)};
    sequence.volume = F32(plan.level);
    sequence.loopCount = S32(plan.loops);
    sequence.timeScale = F32(plan.timeScale);
    for (const FamilyPlan& family : FamiliesOf(plan, form)) {
        sequence.families.push_back(FamilyOf(family, MembersOf(family, plan, form),
                                             StartOf(family, form), timing, plan.timeScale));
    }
    for (const DemoRole role : RolesOf(arrangement, form)) {
        sequence.sounds.push_back(SoundOf(role, projectId));
    }
    return sequence;
}

} // namespace vorlane::tools

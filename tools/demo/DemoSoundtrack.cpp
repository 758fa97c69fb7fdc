#include "tools/demo/DemoSoundtrack.h"

#include "sound/TrackTable.h"
#include "tools/demo/DemoArrangements.h"
#include "tools/demo/DemoBank.h"
#include "tools/demo/DemoPieces.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/ObjectStreamWriter.h"
#include "tools/writers/SoundPackWriter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>

namespace vorlane::tools {
namespace {

using enum Arrangement;

constexpr std::uint32_t kLayoutA = BankWriter::kVersionLayoutA;
constexpr std::uint32_t kLayoutB = BankWriter::kVersionLayoutB;

struct DemoBankPlan {
    std::string_view name;
    std::uint32_t version;
    std::string_view area; // empty: a bank without music
};
constexpr std::array<DemoBankPlan, 9> kBanks{{
    {"mus_to", kLayoutA, "TO"},
    {"mus_sp", kLayoutB, "SP"},
    {"mus_hn", kLayoutA, "HN"},
    {"mus_sa", kLayoutB, "SA"},
    {"mus_mu", kLayoutB, "MU"},
    {"snd_voice", kLayoutA, ""},
    {"loc_w6_z06_n012", kLayoutB, ""},
    {"loc_caps", kLayoutA, ""},
    {"loc_w2_z01_n005", kLayoutB, ""},
}};

// The player selects w6_z06_n011, then w6_z06_n091 without unloading; names that do not
// begin with w are for every location. mus_sp is listed twice and is loaded once.
const std::vector<SoundPackNode>& PackNodes() {
    static const std::vector<SoundPackNode> nodes{
        {"w6_z06_n011", {"mus_to", "mus_sp"}}, {"music", {"mus_mu", "snd_voice"}},
        {"w6_z06_n012", {"loc_w6_z06_n012"}},  {"w6_z06_n091", {"mus_hn", "mus_sa", "mus_sp"}},
        {"W6_Z06_N011", {"loc_caps"}},         {"_interface", {"mus_mu"}},
        {"w2_z01_n005", {"loc_w2_z01_n005"}},
    };
    return nodes;
}

struct SequenceTrack {
    std::string_view id;
    std::string_view area;
    Arrangement arrangement;
    unsigned variation;
};
// clang-format off
constexpr std::array<SequenceTrack, 42> kSequenceTracks{{
    {"MU_Menu_LP", "MU", Full, 0},       {"TO_1A_Full", "TO", Full, 0},
    {"TO_1B_Full", "TO", Full, 1},       {"TO_1", "TO", Solo, 0},
    {"TO_2A", "TO", Drive, 0},           {"SP_1", "SP", Band, 0},
    {"SP_1_synth", "SP", Duet, 0},       {"SP_4", "SP", Pads, 0},
    {"SP_1_orch", "SP", Groove, 0},      {"SP_2_Full", "SP", Full, 0},
    {"SP_2", "SP", Solo, 1},             {"SP_2A", "SP", Drive, 1},
    {"SP_3_Full", "SP", Full, 2},        {"SP_3", "SP", Duet, 1},
    {"TO_2B_Full", "TO", Full, 2},       {"HN_1_Full", "HN", Full, 0},
    {"HN_1", "HN", Band, 0},             {"HN_1A_Full", "HN", Full, 1},
    {"HN_1D_Full", "HN", Full, 2},       {"HN_1D", "HN", Drive, 0},
    {"HN_1C_Full", "HN", Groove, 1},     {"HN_1C_instr", "HN", Solo, 0},
    {"HN_1C", "HN", Groove, 0},          {"HN_1A", "HN", Duet, 0},
    {"HN_1B_Full", "HN", Full, 0},       {"HN_1B", "HN", Pads, 0},
    {"HN_2", "HN", Band, 1},             {"HN_2A", "HN", Drive, 2},
    {"HN_3_Full", "HN", Full, 1},        {"HN_3", "HN", Solo, 2},
    {"TO_2B", "TO", Band, 1},            {"SA_1_Full", "SA", Full, 0},
    {"SA_1A", "SA", Pads, 0},            {"SA_2_Full", "SA", Full, 1},
    {"Serenians_A", "SA", Duet, 0},      {"Serenians_B", "SA", Solo, 0},
    {"Serenians_C", "SA", Groove, 0},    {"SA_2A", "SA", Drive, 0},
    {"SA_2", "SA", Band, 0},             {"SA_3", "SA", Pads, 0},
    {"SA_3A", "SA", Duet, 1},            {"SA_1", "SA", Solo, 1},
}};
// clang-format on

// Every sequence has a project id of its own, so that its sounds link its own piece.
constexpr std::uint16_t kFirstSequenceProject = 200;

std::uint16_t SequenceProjectId(const SequenceTrack& track) {
    return static_cast<std::uint16_t>(kFirstSequenceProject + (&track - kSequenceTracks.data()));
}

TrackForm FormOfTrack(const SequenceTrack& track) {
    return FormOf(track.arrangement, track.variation, PieceOf(track.id).style.seed);
}

// Sounds of the project files. Those named after a track are played by name once a loaded
// bank links them, which needs them to pass their location test; the others are there to be
// left alone.
struct ProjectSoundPlan {
    std::string_view id;
    std::string_view bank;
    std::string_view project; // file name
    std::uint16_t soundId;
    DemoSource source;
    std::int32_t loops;
    std::vector<SettingRecipe> settings;
    float level = 0.0F; // the sound's volume
};

struct DemoProjectFile {
    std::string_view name;
    std::uint16_t projectId;
};
constexpr std::array<DemoProjectFile, 2> kProjects{{{"music.snd", 100}, {"sanctuary.snd", 101}}};

SettingRecipe SettingAt(std::uint16_t node, SoundValuesRecipe values) {
    return {6, 6, node, std::move(values)};
}

SoundValuesRecipe LoopsOf(std::int32_t loops, float fadeIn = 0.0F) {
    SoundValuesRecipe values;
    values.loopCount = S32(loops);
    values.fadeIn = F32(fadeIn);
    return values;
}

SoundValuesRecipe VolumeOf(float level) {
    SoundValuesRecipe values;
    values.volume = F32(level);
    return values;
}

// Gains of the mixes and volumes of the sounds below bring each track to about -18 LUFS.
constexpr double kCreditsGainDb = -2.4;

// The credits are the menu's chords with bass, arpeggios, bells and drums, twice through.
DemoSource CreditsStream() {
    using enum ClipKind;
    std::vector<DemoSource> mixes;
    for (const std::vector<ClipKind>& layers :
         {std::vector{Pad, Bass, Arpeggio}, std::vector{Pad, Bass, Bells, Percussion}}) {
        mixes.push_back(MixRecord("MU_Menu_Credit", layers, 0, kCreditsGainDb));
        mixes.push_back(MixRecord("MU_Menu_Credit", layers, 1, kCreditsGainDb));
    }
    return StreamRecord("MU_Credits.SS0", std::move(mixes));
}

const std::vector<ProjectSoundPlan>& ProjectSounds() {
    using enum ClipKind;
    static const std::vector<ProjectSoundPlan> sounds{
        {"Tone_Calibration",
         "mus_to",
         "music.snd",
         1,
         SeqGroup({ClipRecord("Tone_Calibration", Pad, 0), ClipRecord("Tone_Calibration", Pad, 1),
                   SilenceRecord(1), ClipRecord("Tone_Calibration", Pad, 0),
                   ClipRecord("Tone_Calibration", Pad, 5), SilenceRecord(1)}),
         0,
         {},
         2.2F},
        // Linked on node 91 only; loops once there.
        {"HN_2_pad",
         "mus_hn",
         "music.snd",
         2,
         SeqGroup({MixRecord("HN_2_pad", {Pad, Bells}, 0, -1.4),
                   MixRecord("HN_2_pad", {Pad, Bells}, 1, -1.4)}),
         -1,
         {SettingAt(11, VolumeOf(-1.0F)), SettingAt(91, LoopsOf(1))}},
        {"HN_2_stringorch",
         "mus_hn",
         "music.snd",
         3,
         SeqGroup({MixRecord("HN_2_stringorch", {Plucks, Pad, Bass}, 0, -2.9),
                   MixRecord("HN_2_stringorch", {Plucks, Pad, Bass}, 1, -2.9)}),
         1,
         {}},
        // In a bank every location takes, but made for node 91: the relink there links it.
        {"MU_Menu_Credit",
         "mus_mu",
         "music.snd",
         4,
         CreditsStream(),
         -1,
         {SettingAt(91, VolumeOf(0.0F))}},
        {"VO_Narrator", "snd_voice", "music.snd", 5, UnstoredRecord("VO_Narrator_01.LS0"), 0, {}},
        {"Ambience_Caves",
         "mus_mu",
         "music.snd",
         6,
         SilenceRecord(3),
         -1,
         {{2, 1, 5, VolumeOf(-6.0F)}}},
        {"SA_1_Instrument",
         "mus_sa",
         "sanctuary.snd",
         1,
         SeqGroup({MixRecord("SA_1_Instrument", {Pad, Arpeggio}, 0, 0.6),
                   MixRecord("SA_1_Instrument", {Pad, Arpeggio}, 1, 0.6)}),
         1,
         {}},
        {"RightOffering",
         "mus_sa",
         "sanctuary.snd",
         2,
         MultipleGroup(
             {ClipRecord("RightOffering", Stinger, 0), ClipRecord("RightOffering", Bells, 0)}),
         2,
         {},
         0.8F},
        // Every record of the loop counts as a pass: four end on the second half's release.
        {"SA_3_Instrumental",
         "mus_sa",
         "sanctuary.snd",
         3,
         RandomGroup({LoopGroup({MixRecord("SA_3_Instrumental", {Pad, Bells}, 0, -0.8),
                                 MixRecord("SA_3_Instrumental", {Pad, Bells}, 1, -0.8)})}),
         3,
         {}},
        // Endless in the data; on node 91 it plays twice and fades in. Each multiple group
        // plays its first member, then stays on its second: the bed goes on under the melody.
        {"SA_TheChoice_LP",
         "mus_sa",
         "sanctuary.snd",
         4,
         SeqGroup({MultipleGroup({MixRecord("SA_TheChoice_LP", {Pad, Bass}, 0, -0.6),
                                  MixRecord("SA_TheChoice_LP", {Pad, Bells, Plucks}, 0, -3.6)}),
                   MultipleGroup({MixRecord("SA_TheChoice_LP", {Pad, Bass}, 1, -0.6),
                                  MixRecord("SA_TheChoice_LP", {Pad, Bells, Plucks}, 1, -3.6)})}),
         -1,
         {SettingAt(91, LoopsOf(1, 2.0F))}},
    };
    return sounds;
}

// The sound that the player's built-in sequence "SP_2A_Full" plays.
constexpr std::uint16_t kBuiltInSoundId = 106;
constexpr std::uint16_t kBuiltInProjectId = 107;
constexpr std::string_view kBuiltInTrack = "SP_2A_Full";

DemoSource BuiltInSource() {
    using enum ClipKind;
    const std::string piece(kBuiltInTrack);
    // The built-in sequence plays its sound far below full level.
    constexpr double gainDb = 8.5;
    return SeqGroup({MixRecord(piece, {Pad, Bass, Arpeggio}, 0, gainDb),
                     MixRecord(piece, {Pad, Bass, Arpeggio}, 1, gainDb),
                     MixRecord(piece, {Pad, Bass, Bells, Percussion}, 0, gainDb),
                     MixRecord(piece, {Pad, Bass, Bells, Percussion}, 1, gainDb)});
}

constexpr std::array<std::string_view, 10> kSmallTracks{
    "TO_1A_Full",  "SP_4",  "SP_2A_Full",      "HN_1",           "HN_1C", "HN_1A",
    "Serenians_B", "SA_2A", "SA_TheChoice_LP", "MU_Menu_Credit",
};

bool InSize(std::string_view id, DemoSize size) {
    return size == DemoSize::Full ||
           std::find(kSmallTracks.begin(), kSmallTracks.end(), id) != kSmallTracks.end();
}

bool IsTrack(std::string_view id) {
    return std::find(TrackIds.begin(), TrackIds.end(), id) != TrackIds.end();
}

// Project sounds that are no track are kept in either size.
bool Wanted(const ProjectSoundPlan& sound, DemoSize size) {
    return !IsTrack(sound.id) || InSize(sound.id, size);
}

std::uint16_t ProjectIdOf(std::string_view file) {
    const auto* project =
        std::find_if(kProjects.begin(), kProjects.end(),
                     [&](const DemoProjectFile& each) { return each.name == file; });
    return project->projectId;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

void AddSequences(ArchiveWriter& archive, DemoSize size) {
    for (const SequenceTrack& track : kSequenceTracks) {
        if (!InSize(track.id, size)) {
            continue;
        }
        const auto sequence =
            ArrangeSequence(track.id, track.arrangement, FormOfTrack(track),
                            TimingOf(PieceOf(track.id).style, size), SequenceProjectId(track));
        archive.AddFile("sequence/" + Lowered(track.id) + ".bin", SequenceFile(sequence));
    }
}

SoundRecipe ProjectSoundOf(const ProjectSoundPlan& plan) {
    SoundRecipe sound{std::string(plan.id), plan.soundId, ProjectIdOf(plan.project)};
    sound.values.volume = F32(plan.level);
    sound.values.fadeIn = F32(0.0F);
    sound.values.fadeOut = F32(0.0F);
    sound.values.loopCount = S32(plan.loops);
    sound.settings = plan.settings;
    return sound;
}

void AddProjects(ArchiveWriter& archive, DemoSize size) {
    for (const DemoProjectFile& file : kProjects) {
        ProjectRecipe project;
        for (const ProjectSoundPlan& plan : ProjectSounds()) {
            if (plan.project == file.name && Wanted(plan, size)) {
                project.sounds.push_back(ProjectSoundOf(plan));
            }
        }
        archive.AddFile(file.name, ProjectFile(project));
    }
}

// What a bank links: a sound of a project to a source.
struct LinkedSound {
    std::uint16_t soundId;
    std::uint16_t projectId;
    DemoSource source;
};

// The area's bank links the sounds of every sequence of the area to its piece.
void LinkAreaRoles(std::vector<LinkedSound>& links, std::string_view area, DemoSize size) {
    for (const SequenceTrack& track : kSequenceTracks) {
        if (track.area != area || !InSize(track.id, size)) {
            continue;
        }
        const std::string piece(track.id);
        for (const DemoRole role : RolesOf(track.arrangement, FormOfTrack(track))) {
            links.push_back({SoundIdOf(role), SequenceProjectId(track), RoleSource(role, piece)});
        }
    }
}

// Banks of other locations would give the pads of the TO sequences a silence instead.
bool IsForeign(std::string_view bank) {
    return bank.starts_with("loc_");
}

void LinkForeignPads(std::vector<LinkedSound>& links, DemoSize size) {
    for (const SequenceTrack& track : kSequenceTracks) {
        if (track.area == "TO" && InSize(track.id, size)) {
            links.push_back({SoundIdOf(DemoRole::Pad), SequenceProjectId(track), SilenceRecord(1)});
        }
    }
}

std::vector<LinkedSound> BankSounds(const DemoBankPlan& plan, DemoSize size) {
    std::vector<LinkedSound> links;
    if (!plan.area.empty()) {
        LinkAreaRoles(links, plan.area, size);
    }
    if (IsForeign(plan.name)) {
        LinkForeignPads(links, size);
    }
    if (plan.name == "mus_sp") {
        links.push_back({kBuiltInSoundId, kBuiltInProjectId, BuiltInSource()});
    }
    for (const ProjectSoundPlan& sound : ProjectSounds()) {
        if (sound.bank == plan.name && Wanted(sound, size)) {
            links.push_back({sound.soundId, ProjectIdOf(sound.project), sound.source});
        }
    }
    return links;
}

struct BuiltBank {
    std::vector<std::byte> bytes;
    std::vector<DemoStreamFile> streams;
};

BuiltBank BuildBank(const DemoBankPlan& plan, const std::vector<LinkedSound>& links,
                    const DemoClipStore& clips) {
    DemoBankBuilder bank(plan.version, clips);
    for (const LinkedSound& link : links) {
        bank.Link(link.soundId, link.projectId, link.source);
    }
    return {bank.Build(), bank.StreamFiles()};
}

// Everything the banks play is rendered and encoded first, on every core (DemoClipStore); then
// the banks are put together from it in the plan's order, so the bytes do not depend on the
// threads.
void AddBanks(ArchiveWriter& archive, DemoSize size) {
    std::vector<std::vector<LinkedSound>> links;
    std::vector<const DemoSource*> sources;
    for (const DemoBankPlan& plan : kBanks) {
        links.push_back(BankSounds(plan, size));
        for (const LinkedSound& link : links.back()) {
            sources.push_back(&link.source);
        }
    }
    const DemoClipStore clips(sources, size);
    for (std::size_t i = 0; i < kBanks.size(); ++i) {
        const BuiltBank bank = BuildBank(kBanks[i], links[i], clips);
        archive.AddFile("data/" + std::string(kBanks[i].name) + ".sb0", bank.bytes);
        for (const DemoStreamFile& stream : bank.streams) {
            archive.AddFile("data/" + stream.name, stream.bytes);
        }
    }
}

} // namespace

std::vector<std::byte> BuildDemoArchive(DemoSize size) {
    ArchiveWriter archive;
    AddProjects(archive, size);
    AddSequences(archive, size);
    archive.AddFile("data/gamesnd_vorlane.sp0", SoundPackFile({.nodes = PackNodes()}));
    AddBanks(archive, size);
    return archive.Build();
}

std::vector<std::string_view> DemoTrackIds(DemoSize size) {
    std::vector<std::string_view> ids;
    for (const std::string_view id : TrackIds) {
        if (InSize(id, size)) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::vector<std::string_view> DemoForeignBanks() {
    std::vector<std::string_view> banks;
    for (const DemoBankPlan& plan : kBanks) {
        if (IsForeign(plan.name)) {
            banks.push_back(plan.name);
        }
    }
    return banks;
}

} // namespace vorlane::tools

/*
 * Turns the track names given to a command into playable ones and runs them one after another
 * through a single transport. ResolveTracks settles names before playing, so unknown, ambiguous or
 * silent tracks are refused early. TrackRunner then remembers the entry last started, and its
 * end-of-track handler either moves on or stops, depending on the global AutoAdvance flag that
 * AutoAdvanceScope sets.
 */
#include "cli/TrackRunner.h"

#include "archive/TextHelpers.h"
#include "player/SoundPlayer.h"
#include "player/TakeFile.h"
#include "sound/AutoAdvance.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"
#include "sound/TrackTable.h"

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

namespace vorlane::cli {
namespace {

bool Names(const TSoundPlayer& Player, std::string_view Name) {
    return Player.FindSequence(Name) != nullptr || Player.SoundNamed(Name) != nullptr;
}

// A registered sound is linked; a sequence needs a sound in a loaded bank, or it
// would stay silent without ever ending.
bool Playable(const TSoundPlayer& Player, std::string_view Name) {
    if (Player.SoundNamed(Name) != nullptr) {
        return true;
    }
    // A sequence without any sounds is not playable either, as any_of is false for an empty range.
    const auto* sequence = Player.FindSequence(Name);
    return sequence != nullptr && std::ranges::any_of(sequence->FSounds, [](const auto& sound) {
               return sound->SourceItem() != nullptr;
           });
}

// The identifier of the track the list shows as Name: its own name exactly,
// else in another letter case, else a default name; Name itself when none.
std::string TrackShowing(const std::string& Name, std::span<const TrackEntry> List) {
    // A track's name comes from the list entry with its table index, or from the default names
    // when the list has no such entry.
    const auto shown = [&List](std::size_t track) {
        const auto entry = std::ranges::find_if(
            List, [track](const TrackEntry& listed) { return listed.TableIndex == track; });
        return entry != List.end() ? std::string_view(entry->Name) : DefaultTrackNames[track];
    };
    const std::array<std::function<bool(std::size_t)>, 3> rules{
        [&](std::size_t track) { return shown(track) == Name; },
        [&](std::size_t track) { return EqualsIgnoringAsciiCase(shown(track), Name); },
        [&](std::size_t track) { return EqualsIgnoringAsciiCase(DefaultTrackNames[track], Name); },
    };
    // The first rule with a match decides, and later ones are not tried. If two tracks are shown
    // as Boss and boss, the name Boss finds one by the exact rule, while BOSS finds both by the
    // second rule and throws.
    for (const auto& rule : rules) {
        std::vector<std::string_view> found;
        for (std::size_t track = 0; track < TrackCount; ++track) {
            if (rule(track)) {
                found.push_back(TrackIds[track]);
            }
        }
        if (found.size() > 1) {
            std::string ids;
            for (const auto id : found) {
                ids += ids.empty() ? "" : ", ";
                ids += id;
            }
            std::string message = "\"" + Name;
            message += "\" is the name of several tracks (";
            message += ids;
            message += "); give one of their identifiers";
            throw std::runtime_error(message);
        }
        if (found.size() == 1) {
            return std::string(found.front());
        }
    }
    // Returned unchanged so that ResolveTracks can report the name as it was given.
    return Name;
}

} // namespace

// The transport is built on FTarget, so FTarget must stay declared before it.
TrackRunner::TrackRunner(TSoundPlayer& Player, std::vector<std::string> Tracks, float Level)
    : FTarget(Player), FTransport(FTarget), FTracks(std::move(Tracks)), FLevel(Level) {}

void TrackRunner::Start(std::size_t Index) {
    Stop();
    FStartedIndex = Index;
    ++FStarts;
    if (OnStart) {
        OnStart(Index);
    }
    FTransport.Start(FTracks.at(Index), FLevel);
}

void TrackRunner::Start(const Take& Take) {
    Stop();
    // Names are compared exactly here, letter case included.
    const auto at = std::ranges::find(FTracks, Take.track);
    FStartedIndex = static_cast<std::size_t>(at - FTracks.begin());
    ++FStarts;
    if (OnStart) {
        OnStart(FStartedIndex);
    }
    FTransport.Start(Take);
}

void TrackRunner::Stop() {
    FTransport.Stop();
}

void TrackRunner::TrackEnded() {
    if (!FTransport.TrackEnded()) {
        return;
    }
    if (!AutoAdvance) {
        Stop();
        return;
    }
    // The position is looked up from the take being played, ignoring letter case, rather than from
    // FStartedIndex.
    const auto& current = FTransport.CurrentTake()->track;
    const auto at = std::ranges::find_if(FTracks, [&current](const std::string& track) {
        return EqualsIgnoringAsciiCase(track, current);
    });
    // In a list of three, the last entry has index 2, so next is 3 and playing stops. A name not
    // found gives 4 and stops as well.
    const auto next = static_cast<std::size_t>(at - FTracks.begin()) + 1;
    if (next < FTracks.size()) {
        Start(next);
    } else {
        Stop();
    }
}

// Stop keeps FStartedIndex, so this continues from the last started entry even after a stop.
// AutoAdvance plays no part.
void TrackRunner::Next() {
    if (FStartedIndex + 1 < FTracks.size()) {
        Start(FStartedIndex + 1);
    } else {
        Stop();
    }
}

void TrackRunner::TogglePause() {
    if (FTransport.Paused()) {
        FTransport.Resume();
    } else {
        FTransport.Pause();
    }
}

Take ReadTakeFor(const TSoundPlayer& Player, const std::string& Archive, const std::string& Path) {
    auto take = ReadTakeFile(Path, ArchiveFingerprint(Archive));
    // Checked here so that a take that cannot sound fails on reading rather than playing silence.
    if (!Playable(Player, take.track)) {
        throw TakeFileError(Path + ": names the track \"" + take.track +
                            "\", which the archive cannot play");
    }
    return take;
}

AutoAdvanceScope::AutoAdvanceScope(bool on) {
    AutoAdvance = on;
}

// Sets the flag to false instead of restoring its earlier value, so scopes must not be nested: the
// inner one would switch off the outer one's setting.
AutoAdvanceScope::~AutoAdvanceScope() {
    AutoAdvance = false;
}

std::vector<std::string> ResolveTracks(const TSoundPlayer& Player,
                                       const std::vector<std::string>& Given,
                                       std::span<const TrackEntry> List) {
    std::vector<std::string> tracks;
    // Tracks that cannot sound are skipped without an error, so the result may be empty.
    if (Given.empty()) {
        for (const auto id : TrackIds) {
            if (Playable(Player, id)) {
                tracks.emplace_back(id);
            }
        }
        return tracks;
    }
    for (const auto& given : Given) {
        const auto id = std::ranges::find_if(TrackIds, [&given](std::string_view track) {
            return EqualsIgnoringAsciiCase(track, given);
        });
        // A name the player knows wins over a track identifier in another letter case, and both
        // win over a name shown in the list.
        const std::string name = Names(Player, given)   ? given
                                 : id != TrackIds.end() ? std::string(*id)
                                                        : TrackShowing(given, List);
        // Needed even after an identifier matched, because the archive may hold nothing under it.
        // The message adds the resolved name when it differs from the given one.
        if (!Names(Player, name)) {
            const std::string track =
                "\"" + given + "\"" + (name == given ? "" : " (" + name + ")");
            throw std::runtime_error(track + " names no sequence and no sound of the archive");
        }
        if (!Playable(Player, name)) {
            throw std::runtime_error("\"" + name + "\" has no sound in the loaded banks");
        }
        // The given order is kept, and a track named twice is listed twice.
        tracks.push_back(name);
    }
    return tracks;
}

} // namespace vorlane::cli

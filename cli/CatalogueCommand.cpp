/*
 * Loads an archive as the player does at start and prints what came of it, as one JSON object or
 * as lines of text. RunCatalogue opens the session and hands it to WriteJson or WriteText, which
 * only read it. Several lists are matched by index alone: projects and sequences with their
 * archive entries, and the player's banks with the catalogue's loaded names. Sounds are traced to
 * their banks the other way round, through a map from item address to place that ItemPlaces builds
 * once per listing.
 */
#include "archive/TextHelpers.h"
#include "archive/VlbFile.h"
#include "audio/SoundGroupFile.h"
#include "cli/Command.h"
#include "cli/JsonWriter.h"
#include "cli/ObjectNames.h"
#include "cli/SoundtrackSession.h"
#include "player/SoundBank.h"
#include "player/SoundPlayer.h"
#include "sound/Family.h"
#include "sound/Project.h"
#include "sound/Sequence.h"
#include "sound/Sound.h"
#include "sound/TrackTable.h"

#include <algorithm>
#include <map>
#include <ostream>

namespace vorlane::cli {
namespace {

// The strings are views, not copies, so a place is good only while the session lives and its list
// of loaded banks stays unchanged.
struct ItemPlace {
    std::string_view bank;
    std::size_t index;
    std::string_view className;
};

// Where each linked item lies: its bank's name (in FLoaded) and its position.
std::map<const TRBankItem*, ItemPlace> ItemPlaces(const SoundtrackSession& session) {
    std::map<const TRBankItem*, ItemPlace> places;
    const auto& banks = session.player->FBanks;
    for (std::size_t b = 0; b < banks.size(); ++b) {
        for (std::size_t i = 0; i < banks[b]->FItems.size(); ++i) {
            // Empty slots are skipped but still counted, so index is the position in the bank's
            // own list: in {A, empty, B}, B has index 2.
            if (const auto* item = banks[b]->FItems[i].get()) {
                places.emplace(
                    item, ItemPlace{session.catalogue->FLoaded.at(b), i, ItemClassName(*item)});
            }
        }
    }
    return places;
}

// Looks the id up among sequences and sounds separately, since one name can be in both. "nothing"
// means the loaded archive has neither.
std::string_view TrackKind(const TSoundPlayer& player, std::string_view id) {
    const bool sequence = player.FindSequence(id) != nullptr;
    const bool sound = player.SoundNamed(id) != nullptr;
    if (sequence && sound) {
        return "both";
    }
    if (sequence || sound) {
        return sequence ? "sequence" : "sound";
    }
    return "nothing";
}

// The key is written either way, so a reader finds the same set of keys in each object and tests
// for null, not for a missing key or an empty string.
void StringOrNull(JsonWriter& json, std::string_view key, std::string_view text) {
    json.Key(key);
    if (text.empty()) {
        json.Null();
    } else {
        json.String(text);
    }
}

void WriteProjects(JsonWriter& json, const TSoundPlayer& player) {
    json.Key("projects").BeginArray();
    // Counted by index because the project's file name is in the parallel list FProjectEntries,
    // not in the project itself.
    for (std::size_t p = 0; p < player.FProjects.size(); ++p) {
        const auto& project = *player.FProjects[p];
        json.BeginObject().Key("file").String(player.FProjectEntries[p]->Name);
        json.Key("projectId").Number(project.FProjectId).Key("sounds").BeginArray();
        for (const auto& sound : project.FSounds) {
            json.BeginObject().Key("name").String(sound->FName);
            json.Key("soundId").Number(sound->FSoundId);
            json.Key("settings").Number(static_cast<std::uint64_t>(sound->FSettings.size()));
            json.EndObject();
        }
        json.EndArray().EndObject();
    }
    json.EndArray();
}

void WriteSequences(JsonWriter& json, const TSoundPlayer& player) {
    json.Key("sequences").BeginArray();
    for (std::size_t s = 0; s < player.FSequences.size(); ++s) {
        const auto& sequence = *player.FSequences[s];
        const auto* entry = player.FSequenceEntries[s];
        json.BeginObject().Key("name").String(sequence.FName);
        // A sequence may have no archive entry. Its name then becomes empty text here, which
        // StringOrNull writes as null.
        StringOrNull(json, "file", entry != nullptr ? std::string_view(entry->Name) : "");
        json.Key("projectId").Number(sequence.FProjectId).Key("families").BeginArray();
        for (const auto& family : sequence.FFamilies) {
            json.BeginObject().Key("name").String(family->FName);
            json.Key("kind").String(FamilyKind(*family)).Key("mode").Number(family->FMode);
            json.Key("members").BeginArray();
            // Members are written by name only; the details of a sound are in the "sounds" list.
            for (const auto* member : family->FMembers) {
                json.String(member->FName);
            }
            json.EndArray().EndObject();
        }
        json.EndArray().EndObject();
    }
    json.EndArray();
}

// Writes two views of the banks: "soundPack" has the names each node lists, "banks" those that
// were loaded, with their sizes. A bank found in the first but not in the second was named by the
// pack and not loaded.
void WriteCatalogue(JsonWriter& json, const TRSoundBank& catalogue, const TSoundPlayer& player) {
    json.Key("soundPack").BeginArray();
    for (const auto& node : catalogue.FNodes) {
        json.BeginObject().Key("name").String(node->FName).Key("banks").BeginArray();
        for (const auto& bank : node->BankNames()) {
            json.String(bank);
        }
        json.EndArray().EndObject();
    }
    json.EndArray().Key("banks").BeginArray();
    for (std::size_t b = 0; b < catalogue.FLoaded.size(); ++b) {
        // The same pairing by index as in ItemPlaces, here with the loaded names setting the
        // count, so FBanks must be at least as long.
        const auto& bank = *player.FBanks[b];
        json.BeginObject().Key("name").String(catalogue.FLoaded[b]);
        json.Key("headers").Number(static_cast<std::uint64_t>(bank.FHeaders.size()));
        json.Key("items").Number(static_cast<std::uint64_t>(bank.FItems.size())).EndObject();
    }
    json.EndArray();
}

void WriteSounds(JsonWriter& json, const SoundtrackSession& session) {
    // Built once for the whole list, so that each sound costs one map lookup and not a search
    // through all the banks.
    const auto places = ItemPlaces(session);
    json.Key("sounds").BeginArray();
    for (const auto* sound : session.player->FSounds) {
        json.BeginObject().Key("name").String(sound->FName);
        json.Key("soundId").Number(sound->FSoundId).Key("projectId").Number(sound->FProjectId);
        json.Key("item");
        // A sound linked to no item gives a null pointer or an address the map does not hold. The
        // map has no null key, so both end as "item": null.
        const auto place = places.find(sound->SourceItem());
        if (place == places.end()) {
            json.Null();
        } else {
            json.BeginObject().Key("bank").String(place->second.bank);
            json.Key("index").Number(static_cast<std::uint64_t>(place->second.index));
            json.Key("class").String(place->second.className).EndObject();
        }
        json.EndObject();
    }
    json.EndArray();
}

// Key order in the output is simply the order of these calls. The helpers each write a key with
// its value and close what they open, so the object begun here is still the open one when they
// return.
void WriteJson(std::ostream& out, const std::string& file, const SoundtrackSession& session) {
    const auto& player = *session.player;
    JsonWriter json(out);
    json.BeginObject().Key("archive").String(file).Key("location").String(BuildLocationKey());
    // "archive" and "soundPack" are null when there was no error, while "files" is an array in any
    // case, empty when every file loaded.
    json.Key("errors").BeginObject();
    StringOrNull(json, "archive", session.archive->LoadError());
    StringOrNull(json, "soundPack", session.catalogue->PackError());
    json.Key("files").BeginArray();
    for (const auto& error : session.loadErrors) {
        json.String(error);
    }
    json.EndArray().EndObject();
    WriteProjects(json, player);
    WriteSequences(json, player);
    WriteCatalogue(json, *session.catalogue, player);
    WriteSounds(json, session);
    json.Key("tracks").BeginArray();
    // Goes through the built-in table, not the archive, so every known track is listed, with
    // "nothing" for one the archive lacks. TrackIds and DefaultTrackNames are matched by index.
    for (std::size_t t = 0; t < TrackCount; ++t) {
        json.BeginObject().Key("id").String(TrackIds[t]).Key("name").String(DefaultTrackNames[t]);
        json.Key("is").String(TrackKind(player, TrackIds[t])).EndObject();
    }
    json.EndArray().EndObject();
}

// Names that come from the archive pass through TerminalSafe before they are printed, while track
// ids from the built-in table go out as they are. A newly printed archive name belongs in the
// first group.
void WriteText(std::ostream& out, const SoundtrackSession& session) {
    const auto& player = *session.player;
    out << "location " << BuildLocationKey() << '\n';
    out << "projects " << player.FProjects.size() << '\n';
    for (std::size_t p = 0; p < player.FProjects.size(); ++p) {
        out << "  " << TerminalSafe(player.FProjectEntries[p]->Name) << " (project "
            << player.FProjects[p]->FProjectId << "): " << player.FProjects[p]->FSounds.size()
            << " sounds\n";
    }
    out << "sequences " << player.FSequences.size() << '\n';
    for (const auto& sequence : player.FSequences) {
        out << "  " << TerminalSafe(sequence->FName) << ':';
        for (const auto& family : sequence->FFamilies) {
            out << ' ' << TerminalSafe(family->FName) << " (" << FamilyKind(*family) << ')';
        }
        out << '\n';
    }
    out << "sound pack nodes " << session.catalogue->FNodes.size() << '\n';
    out << "banks loaded " << session.catalogue->FLoaded.size() << ':';
    for (const auto& bank : session.catalogue->FLoaded) {
        out << ' ' << TerminalSafe(bank);
    }
    // The leading line break ends the list of banks, which was left open above so that the names
    // share one line.
    out << "\nsounds registered " << player.FSounds.size() << '\n';
    const auto places = ItemPlaces(session);
    for (const auto* sound : player.FSounds) {
        const auto place = places.find(sound->SourceItem());
        out << "  " << TerminalSafe(sound->FName) << " -> ";
        if (place == places.end()) {
            out << "nothing\n";
        } else {
            out << TerminalSafe(place->second.bank) << " #" << place->second.index << ' '
                << place->second.className << '\n';
        }
    }
    out << "tracks\n";
    for (const auto id : TrackIds) {
        out << "  " << id << ' ' << TrackKind(player, id) << '\n';
    }
}

int RunCatalogue(Invocation& call) {
    auto& args = call.args;
    // Erased before the count below, so that --json may stand before or after the archive, and
    // anything else beside the archive makes the count wrong and is refused.
    const bool asJson = std::erase(args, "--json") > 0;
    if (args.size() != 1) {
        throw UsageError("expected one ARCHIVE");
    }
    // Nothing is played here, so the offline device is enough and the command does not need sound
    // hardware.
    SoundtrackSession session(args[0], call, "catalogue", audio::kDeviceOffline);
    if (asJson) {
        WriteJson(call.out, args[0], session);
    } else {
        WriteText(call.out, session);
    }
    // The listing is written first, so a damaged archive still shows what could be loaded, and a
    // script can tell from the exit code that it is not complete.
    return session.Damaged() ? 1 : 0;
}

// Nothing else here refers to this object: constructing it at program start is what hands the
// command's name, help text and function over.
const CommandRegistration registration{{
    .name = "catalogue",
    .usage = "catalogue ARCHIVE [--json]",
    .summary = "what the player loads at start: projects, sequences, sound pack, banks, sounds, "
               "tracks",
    .run = RunCatalogue,
}};

} // namespace
} // namespace vorlane::cli

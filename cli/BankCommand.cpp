/*
 * Prints one sound bank as a single JSON object: its entry, version and layout, then headers and
 * items in bank order. Groups hold their members as pointers, so RunBank first maps each item's
 * address to its position, and WriteGroup uses that map to print members as indexes into the items
 * array. WriteItem opens and closes the object of an item and picks the remaining fields by the
 * item's runtime type. The archive and bank are opened before the JSON starts, so a throw from
 * either leaves no partial document.
 */
#include "audio/SoundGroup.h"
#include "audio/SoundInfos.h"
#include "cli/Command.h"
#include "cli/JsonWriter.h"
#include "cli/OpenArchive.h"
#include "cli/OpenBank.h"

#include <unordered_map>

namespace vorlane::cli {
namespace {

using ItemIndexes = std::unordered_map<const TRBankItem*, std::size_t>;

void WriteEntry(JsonWriter& json, const TVLBItem& entry) {
    json.BeginObject().Key("name").String(entry.Name);
    json.Key("offset").Number(entry.Offset).Key("size").Number(entry.Size).EndObject();
}

// Adds keys to the object WriteItem has opened and leaves it open for WriteItem to close.
void WriteSample(JsonWriter& json, const TRSoundGroupFile& bank, const TRSoundInfos& sample) {
    json.Key("class").String("TRSoundInfos").Key("name").String(sample.FName);
    json.Key("encoding").Number(sample.FEncoding).Key("channels").Number(sample.FChannels);
    json.Key("bitsPerSample").Number(sample.FBitsPerSample);
    json.Key("sampleRate").Number(sample.FSampleRate).Key("dataSize").Number(sample.FDataSize);
    json.Key("data").BeginObject().Key("location");
    // Without a data entry the location is "none" and the entry null, but dataSize and offset are
    // still written from their fields.
    if (sample.FDataEntry == nullptr) {
        json.String("none");
    } else {
        // Compared by address: data counts as lying in the bank only when it refers to the very
        // entry the bank was read from.
        json.String(sample.FDataEntry == bank.FEntry ? "bank" : "stream file");
    }
    json.Key("entry");
    if (sample.FDataEntry == nullptr) {
        json.Null();
    } else {
        WriteEntry(json, *sample.FDataEntry);
    }
    json.Key("offset").Number(sample.FDataOffset).EndObject();
}

void WriteGroup(JsonWriter& json, const TRSoundGroup& group, const ItemIndexes& indexes) {
    if (const auto* seq = dynamic_cast<const TRSoundGroupSeq*>(&group)) {
        json.Key("class").String("TRSoundGroupSeq").Key("loop").Number(seq->FLoop);
    } else if (dynamic_cast<const TRSoundGroupRandom*>(&group) != nullptr) {
        json.Key("class").String("TRSoundGroupRandom");
    } else {
        // The fallback for a group that is neither of the two types above, so a new group type
        // needs its own branch before this one.
        json.Key("class").String("TRSoundGroupMultiple");
    }
    // The count comes from its own field, not from the length of FMembers.
    json.Key("memberCount").Number(group.FMemberCount).Key("members").BeginArray();
    for (const auto* member : group.FMembers) {
        // at throws out_of_range for a member that is not among this bank's items, which ends the
        // command midway through the JSON.
        json.Number(static_cast<std::uint64_t>(indexes.at(member)));
    }
    json.EndArray();
}

void WriteItem(JsonWriter& json, const TRSoundGroupFile& bank, std::size_t index,
               const ItemIndexes& indexes) {
    const auto* item = bank.FItems[index].get();
    json.BeginObject().Key("index").Number(static_cast<std::uint64_t>(index));
    // FKindCodes runs parallel to FItems, so the kind is printed even for a slot without an item.
    json.Key("kind").Number(bank.FKindCodes[index]);
    // dynamic_cast of a null pointer gives null, so an empty slot falls through each test to the
    // last branch.
    if (const auto* sample = dynamic_cast<const TRSoundInfos*>(item)) {
        WriteSample(json, bank, *sample);
    } else if (const auto* silence = dynamic_cast<const TRSoundInfosNULL*>(item)) {
        json.Key("class").String("TRSoundInfosNULL").Key("duration").Number(silence->FDuration);
    } else if (const auto* group = dynamic_cast<const TRSoundGroup*>(item)) {
        WriteGroup(json, *group, indexes);
    } else {
        json.Key("class").Null(); // a kind code this layout does not know
    }
    json.EndObject();
}

int RunBank(Invocation& call) {
    if (call.args.size() != 2) {
        throw UsageError("expected ARCHIVE and PATH");
    }
    const auto archive = OpenArchive(call.args[0], call, "bank");
    const auto bank = OpenBank(*archive, call.args[1]);
    ItemIndexes indexes;
    for (std::size_t i = 0; i < bank->FItems.size(); ++i) {
        // Empty slots share the null key and emplace keeps the first position: with slots 2 and 5
        // empty, null maps to 2.
        indexes.emplace(bank->FItems[i].get(), i);
    }

    JsonWriter json(call.out);
    json.BeginObject().Key("archive").String(call.args[0]).Key("path").String(call.args[1]);
    json.Key("entry");
    WriteEntry(json, *bank->FEntry);
    json.Key("version").Number(bank->FVersion);
    json.Key("layout").String(bank->IsLayoutA() ? "A" : "B");
    json.Key("dataStart").Number(bank->FDataStart).Key("headers").BeginArray();
    for (const auto& header : bank->FHeaders) {
        json.BeginObject().Key("soundId").Number(header->FSoundId);
        json.Key("projectId").Number(header->FProjectId);
        json.Key("itemIndex").Number(header->FItemIndex).EndObject();
    }
    json.EndArray().Key("items").BeginArray();
    for (std::size_t i = 0; i < bank->FItems.size(); ++i) {
        WriteItem(json, *bank, i, indexes);
    }
    json.EndArray().EndObject();
    return 0;
}

const CommandRegistration registration{{
    .name = "bank",
    .usage = "bank ARCHIVE PATH",
    .summary = "a sound bank as JSON: layout, headers, items with their fields, member lists, "
               "data locations",
    .run = RunBank,
}};

} // namespace
} // namespace vorlane::cli

/*
 * Unpacks the loaded banks of an archive into a folder of sample files and writes index.json,
 * which describes the bank items and the sounds that use them. The users are worked out first, in
 * one pass over the sounds of projects and sequences, so that the walk over the banks can look
 * them up. Extractor then goes through each bank in order, writing a sample and its JSON entry
 * together. A record that fails is counted and noted in the index, and the walk goes on.
 */
#include "archive/TextHelpers.h"
#include "archive/VlbFile.h"
#include "audio/SoundGroup.h"
#include "audio/SoundGroupFile.h"
#include "audio/SoundInfos.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/WavFileWriter.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/JsonWriter.h"
#include "cli/RecordRender.h"
#include "cli/SoundtrackSession.h"
#include "export/AudioFileWriter.h"
#include "export/ExportFileNames.h"
#include "sound/Project.h"
#include "sound/Sequence.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>

namespace vorlane::cli {
namespace {

namespace fs = std::filesystem;

// A sound and the project file or sequence it belongs to (sequences' sound
// names repeat from one to the next).
using SoundName = std::pair<std::string, std::string>; // in, name

// Which sounds use each item: the item a sound is bound to and, through
// groups, every item below it.
using ItemUsers = std::map<const TRBankItem*, std::set<SoundName>>;

// Records the sound for the item, then for a group's members in turn. insert reports false when
// the sound has already reached this item, which ends the walk there: a member listed twice is
// followed once, and a group that contains itself cannot recurse for ever. The null test comes
// first, so that no null key enters the map.
void AddUser(ItemUsers& users, const TRBankItem* item, const SoundName& sound, int depth) {
    // Banks nest groups at most 32 levels deep (checked when read).
    if (item == nullptr || depth > 32 || !users[item].insert(sound).second) {
        return;
    }
    if (const auto* group = dynamic_cast<const TRSoundGroup*>(item)) {
        for (const auto* member : group->FMembers) {
            AddUser(users, member, sound, depth + 1);
        }
    }
}

ItemUsers UsersOf(const TSoundPlayer& player) {
    ItemUsers users;
    const auto add = [&users](const std::string& in, const auto& sounds) {
        for (const auto& sound : sounds) {
            AddUser(users, sound->SourceItem(), {in, sound->FName}, 0);
        }
    };
    for (std::size_t i = 0; i < player.FProjects.size(); ++i) {
        // FProjectEntries runs parallel to FProjects: the same index gives the project's entry,
        // which may be null.
        const auto* entry = player.FProjectEntries[i];
        add(entry != nullptr ? entry->Name : std::string(), player.FProjects[i]->FSounds);
    }
    for (const auto& sequence : player.FSequences) {
        add(sequence->FName, sequence->FSounds);
    }
    return users;
}

// Pads to three digits so that files sort in bank order: 7 becomes 007. The min keeps the unsigned
// subtraction from wrapping, so 1234 gets no zeros and stays whole.
std::string Numbered(std::size_t index) {
    auto digits = std::to_string(index);
    digits.insert(0, 3 - std::min<std::size_t>(3, digits.size()), '0');
    return digits;
}

// Renders the record into the file, written under a hidden name and renamed
// into place once complete; returns its frames.
std::uint64_t WriteRecord(TRSoundInfos& record, std::size_t index, const fs::path& path,
                          AudioFormat format) {
    auto file = ExportingFile(path);
    const auto channel = PrepareRecord(record, index);
    // Channel 0 means that the record cannot be played. A throw from here on skips Commit, and
    // leaves the stream to be closed by the catch in Sample.
    if (channel == 0) {
        throw std::runtime_error("cannot be played: no data, an unknown encoding, or data that "
                                 "is damaged or missing from the archive");
    }
    std::uint64_t frames = 0;
    if (format == AudioFormat::Wav) {
        // The writer decode uses, so that both give the same bytes.
        audio::WavFileWriter wav(file.Path().string());
        frames = RenderRecord(channel,
                              [&wav](std::span<const std::int16_t> block) { wav.Write(block); });
        wav.Finish();
    } else {
        const auto writer =
            OpenAudioFile(format, file.Path().string(), {{"TITLE", record.FName}}, {});
        std::vector<float> floats;
        frames = RenderRecord(channel, [&](std::span<const std::int16_t> block) {
            // Scales to the range from -1 to just under 1: -32768 gives -1.0 and 16384 gives 0.5.
            // The buffer is kept from block to block.
            floats.resize(block.size());
            std::ranges::transform(block, floats.begin(),
                                   [](std::int16_t s) { return static_cast<float>(s) / 32768.0F; });
            writer->Write(floats);
        });
        writer->Finish();
    }
    record.CloseStream();
    file.Commit();
    return frames;
}

class Extractor {
public:
    Extractor(const TSoundPlayer& player, fs::path folder, AudioFormat format, std::ostream& err)
        : users_(UsersOf(player)), folder_(std::move(folder)), format_(format), err_(err) {}

    // The entry's name without its extension becomes the folder, after SafeFileName. Items are
    // numbered by their place in FItems, whatever their kind, so an index in the JSON leads back
    // to the bank.
    void Bank(const TRSoundGroupFile& bank, JsonWriter& json) {
        const std::string name = bank.FEntry != nullptr ? bank.FEntry->Name : "bank";
        const auto stem = SafeFileName(fs::path(name).stem().string());
        json.BeginObject().Key("bank").String(name).Key("folder").String(stem);
        json.Key("items").BeginArray();
        for (std::size_t i = 0; i < bank.FItems.size(); ++i) {
            Item(bank.FItems[i].get(), i, stem, json);
        }
        json.EndArray().EndObject();
    }

    std::size_t Written() const { return written_; }
    std::size_t Failed() const { return failed_; }

private:
    // The keys between kind and sounds depend on the kind. A null item fails each cast and gets a
    // null kind with no sounds, but still holds its place in the array.
    void Item(TRBankItem* item, std::size_t index, const std::string& stem, JsonWriter& json) {
        json.BeginObject().Key("index").Number(static_cast<std::uint64_t>(index));
        if (auto* record = dynamic_cast<TRSoundInfos*>(item)) {
            json.Key("kind").String("sample").Key("name").String(record->FName);
            Sample(*record, index, stem, json);
        } else if (const auto* silence = dynamic_cast<const TRSoundInfosNULL*>(item)) {
            json.Key("kind").String("silence").Key("seconds").Number(silence->FDuration);
        } else if (dynamic_cast<const TRSoundGroup*>(item) != nullptr) {
            json.Key("kind").String("group");
        } else {
            json.Key("kind").Null();
        }
        json.Key("sounds").BeginArray();
        if (const auto found = users_.find(item); item != nullptr && found != users_.end()) {
            // The set is sorted, so sounds are listed by project or sequence and then by name, in
            // the same order from run to run.
            for (const auto& [in, name] : found->second) {
                json.BeginObject().Key("name").String(name).Key("in").String(in).EndObject();
            }
        }
        json.EndArray().EndObject();
    }

    // Adds to the object that Item has open: a null file for a record without data, file and
    // frames when written, or error when not.
    void Sample(TRSoundInfos& record, std::size_t index, const std::string& stem,
                JsonWriter& json) {
        if (record.FDataEntry == nullptr) {
            json.Key("file").Null(); // its name says its data is kept nowhere in the archive
            return;
        }
        // Item 7 named Steps.wav in cave.vlb gives "cave/007 Steps.wav" for wav, if SafeFileName
        // leaves the names alone.
        const auto relative =
            fs::path(stem) /
            (Numbered(index) + " " + SafeFileName(fs::path(record.FName).stem().string()) + "." +
             std::string(ExtensionOf(format_)));
        // The file key is written after WriteRecord returns, so a failed record has no such key
        // and the catch can add error in its place.
        try {
            fs::create_directories(folder_ / stem);
            const auto frames = WriteRecord(record, index, folder_ / relative, format_);
            json.Key("file").String(relative.generic_string()).Key("frames").Number(frames);
            ++written_;
        } catch (const std::exception& error) {
            record.CloseStream();
            err_ << "vorlane-cli extract: " << TerminalSafe(stem) << " item " << index << " ("
                 << TerminalSafe(record.FName) << "): " << TerminalSafe(error.what()) << '\n';
            json.Key("error").String(error.what());
            ++failed_;
        }
    }

    // Keyed by item pointers, so it is of use just while the player's banks live.
    ItemUsers users_;
    fs::path folder_;
    AudioFormat format_;
    std::ostream& err_;
    std::size_t written_ = 0;
    std::size_t failed_ = 0;
};

int RunExtract(Invocation& call) {
    auto& args = call.args;
    const auto out = TakeValue(args, "-o");
    const auto formatName = TakeValue(args, "--format").value_or("wav");
    RejectOptions(args);
    if (args.size() != 1) {
        throw UsageError("expected one ARCHIVE");
    }
    if (!out) {
        throw UsageError("expected -o FOLDER");
    }
    const auto format = ParseAudioFormat(formatName);
    if (!format || (*format != AudioFormat::Wav && *format != AudioFormat::Flac)) {
        throw UsageError("--format takes wav or flac, not \"" + formatName + "\"");
    }
    // Opened before the folder is made, so an archive that fails to open leaves no new folder
    // behind.
    SoundtrackSession session(args[0], call, "extract", audio::kDeviceOffline);
    fs::create_directories(*out);
    Extractor extractor(*session.player, *out, *format, call.err);
    auto index = ExportingFile(fs::path(*out) / "index.json");
    {
        // The inner scope ends the JSON writer before the flush, and the outer one closes the
        // stream before Commit renames the file. flush is tested because the stream's destructor
        // would hide a failed write.
        std::ofstream file(index.Path(), std::ios::binary);
        {
            JsonWriter json(file);
            json.BeginObject().Key("banks").BeginArray();
            for (const auto& bank : session.player->FBanks) {
                extractor.Bank(*bank, json);
            }
            json.EndArray().EndObject();
        }
        file << '\n';
        if (!file.flush()) {
            throw std::runtime_error("cannot write " + index.Final().string());
        }
    }
    index.Commit();
    call.out << extractor.Written() << " records written, " << extractor.Failed()
             << " failed; index in " << index.Final().string() << '\n';
    // Damage noted by the session gives exit code 1 even when no record failed.
    return extractor.Failed() == 0 && !session.Damaged() ? 0 : 1;
}

const CommandRegistration registration{{
    .name = "extract",
    .usage = "extract ARCHIVE -o FOLDER [--format wav|flac]",
    .summary = "writes every sample record of the loaded banks, decoded as decode does, to "
               "\"BANK/NNN NAME.EXT\", with index.json saying which sounds use each item",
    .run = RunExtract,
}};

} // namespace
} // namespace vorlane::cli

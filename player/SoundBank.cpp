/*
 * Loads the archive's projects and sequences, reads the sound pack's nodes and keeps the player's
 * banks in step with the location. Scan comes first and fills FNodes through ReadSoundPack;
 * without nodes no bank is wanted. SelectBanks then takes the names from WantedBanks and has
 * FPlayer relink, delete or load banks to match. FLoaded mirrors the player's banks by position,
 * and damaged files are noted in FErrors while the rest goes on.
 */
#include "player/SoundBank.h"

#include "archive/BufferedStream.h"
#include "archive/FormatError.h"
#include "archive/StringReaders.h"
#include "archive/TextHelpers.h"
#include "archive/VlbFile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace vorlane {
namespace {

constexpr std::uint32_t kPackFormatShort = 0x00100000;
constexpr std::int64_t kBankEntrySize = 76;

// Pads but never cuts: 7 at width 3 gives "007", 1234 stays "1234".
std::string Padded(unsigned Value, std::size_t Width) {
    auto text = std::to_string(Value);
    if (text.size() < Width) {
        text.insert(0, Width - text.size(), '0');
    }
    return text;
}

// Offsets in the pack are read as they are; only one before the pack or past
// the archive's end is damage.
void SeekInside(Stream& stream, std::int64_t Position, std::string_view what) {
    // A position equal to the size passes; a read from there has nothing left to take.
    if (Position < 0 || Position > stream.Size()) {
        stream.Fail(std::string(what) + " points outside the archive (" + std::to_string(Position) +
                    ")");
    }
    stream.Seek(Position);
}

} // namespace

// World 6, zone 6, node 11 gives "w6_z06_n011".
std::string BuildLocationKey(const LocationKey& Key) {
    return "w" + std::to_string(unsigned{Key.world}) + "_z" + Padded(Key.zone, 2) + "_n" +
           Padded(Key.node, 3);
}

// Nodes whose lists start at the same place share one BankList, which grows to the longest count
// asked for. If one node read 3 names and the next wants 5, reading resumes at start + 3 * 76 =
// start + 228 and adds 2; a node wanting 2 reads none.
void TRBankNode::LoadFromStream(std::int64_t TableBase, Stream& stream, BankLists& Lists) {
    FName = ReadFixedName(stream);
    const auto listOffset = ReadI32(stream);
    const auto count = ReadI32(stream);
    const auto after = stream.Position();
    if (count > 0) {
        const auto start = TableBase + listOffset;
        SeekInside(stream, start, "a bank list offset");
        // Checked before the loop, so a damaged count cannot make the list grow past what the
        // archive could hold.
        if (count > stream.Remaining() / kBankEntrySize) {
            stream.Fail(std::to_string(count) + " bank names run past the end of the archive");
        }
        auto& list = Lists[start];
        if (!list) {
            list = std::make_shared<BankList>();
        }
        // Only the names no node has read from this start yet.
        stream.Seek(start + static_cast<std::int64_t>(list->size()) * kBankEntrySize);
        while (list->size() < static_cast<std::size_t>(count)) {
            list->push_back(ReadFixedName(stream));
            Skip(stream, 4);
        }
        FBankList = list;
        // Kept per node, because a later node may lengthen the shared list beyond this one's
        // names.
        FBankCount = static_cast<std::size_t>(count);
    }
    // Back to the byte after this node's fields, where the caller's loop reads the next node.
    stream.Seek(after);
}

// The span points into the shared list, which may move when it grows, so take it only after all
// nodes are loaded.
std::span<const std::string> TRBankNode::BankNames() const {
    if (!FBankList) {
        return {};
    }
    return std::span(*FBankList).first(FBankCount);
}

TRSoundBank::TRSoundBank(TVLBFile& Archive, SoundLoaders& Player)
    : FArchive(Archive), FPlayer(Player) {}

void TRSoundBank::Scan() {
    if (FArchive.ChangeFolder("/sound")) {
        for (const auto* item = FArchive.CurrentFirstItem(); item != nullptr; item = item->Next) {
            if (LowerAscii(RightChars(item->Name, 4)) == ".snd") {
                Load("/sound/" + item->Name, [&] { FPlayer.LoadProject(item->Name); });
            }
        }
    }
    if (FArchive.ChangeFolder("/sound/sequence")) {
        for (const auto* item = FArchive.CurrentFirstItem(); item != nullptr; item = item->Next) {
            Load("/sound/sequence/" + item->Name, [&] { FPlayer.LoadSequence(item->Name); });
        }
    }
    FPlayer.LoadBuiltInSequence();
    try {
        ReadSoundPack();
    } catch (const FormatError& error) {
        // Nodes read before the damage stay in FNodes and are still used.
        FPackError = error.what();
        Report(kSoundPackPath, error);
    }
}

// One damaged file costs that file only: the error is kept and loading goes on.
template <typename Loader> bool TRSoundBank::Load(const std::string& Path, Loader&& Read) {
    // Only FormatError is held back; other exceptions leave Scan or SelectBanks.
    try {
        Read();
        return true;
    } catch (const FormatError& error) {
        Report(Path, error);
        return false;
    }
}

void TRSoundBank::Report(std::string_view Path, const FormatError& Error) {
    FErrors.push_back("Damaged file \"" + std::string(Path) + "\": " + Error.what());
}

void TRSoundBank::ReadSoundPack() {
    const auto* entry = FArchive.FindItem(kSoundPackPath);
    // An archive without a sound pack is no error; it just has no nodes.
    if (entry == nullptr) {
        return;
    }
    auto window = OpenItemReadOn(*entry);
    BufferedStream stream(window, std::size_t{16} * 1024); // many small fields
    const auto format = ReadU32(stream);
    const bool shortForm = format == kPackFormatShort;
    // Both forms hold the same fields, but at different offsets.
    stream.Seek(shortForm ? 52 : 56);
    const std::int64_t tableBase = ReadI32(stream);
    Skip(stream, 4);
    stream.Seek(shortForm ? 88 : 100);
    const auto nodeTable = ReadI32(stream);
    const auto count = ReadI32(stream);
    if (count <= 0) {
        return;
    }
    // The node table's offset, like those of the bank lists, counts from tableBase.
    SeekInside(stream, tableBase + nodeTable, "the node table");
    BankLists lists;
    for (std::int32_t i = 0; i < count; ++i) {
        auto node = std::make_unique<TRBankNode>();
        node->LoadFromStream(tableBase, stream, lists);
        FNodes.push_back(std::move(node));
    }
}

// Names are compared ignoring ASCII case, and the lookup of a bank lowers its
// path, so a name is wanted once: later copies would find it loaded or missing.
std::vector<std::string> TRSoundBank::WantedBanks() const {
    const auto key = BuildLocationKey();
    std::vector<std::string> wanted;
    std::unordered_set<std::string> seen;
    // How much of each shared list was taken: nodes repeating a list add nothing.
    std::unordered_map<const BankList*, std::size_t> taken;
    for (const auto& node : FNodes) {
        // A name starting with "w" ties the node to one location; nodes with other names apply at
        // every location.
        const bool isLocation =
            !node->FName.empty() && (node->FName[0] == 'w' || node->FName[0] == 'W');
        if (node->FName != key && isLocation) {
            continue;
        }
        const auto names = node->BankNames();
        // Starts at 0 for a list not met before. After a node that took 3 names, one with 5 names
        // of the same list adds only those at 3 and 4.
        auto& done = taken[node->SharedList()];
        for (auto i = done; i < names.size(); ++i) {
            if (seen.insert(LowerAscii(names[i])).second) {
                wanted.push_back(names[i]);
            }
        }
        done = std::max(done, names.size());
    }
    return wanted;
}

void TRSoundBank::SelectBanks(bool UnloadOthers) {
    const auto wanted = WantedBanks();
    std::unordered_set<std::string> wantedNames;
    for (const auto& name : wanted) {
        wantedNames.insert(LowerAscii(name));
    }
    // Goes backwards so that an erase does not shift positions still to be visited. With a, b and
    // c loaded and only b wanted, c is deleted at 2, b relinked at 1 and a deleted at 0, which
    // leaves b at 0.
    for (auto i = FLoaded.size(); i-- > 0;) {
        if (wantedNames.contains(LowerAscii(FLoaded[i]))) {
            FPlayer.RelinkBank(i);
        } else if (UnloadOthers) {
            FLoaded.erase(FLoaded.begin() + static_cast<std::ptrdiff_t>(i));
            FPlayer.DeleteBank(i);
        }
    }
    // Each bank is read once: one loaded or refused before is passed over.
    std::unordered_set<std::string> done;
    for (const auto* list : {&FLoaded, &FRefused}) {
        for (const auto& name : *list) {
            done.insert(LowerAscii(name));
        }
    }
    for (const auto& name : wanted) {
        if (!done.insert(LowerAscii(name)).second) {
            continue;
        }
        const auto path = "/sound/data/" + name + ".sb0";
        // A bank the archive lacks goes into neither list, so it is looked up again at the next
        // call, without an error.
        if (FArchive.FindItem(path) == nullptr) {
            continue;
        }
        if (Load(path, [&] { FPlayer.LoadBank(path); })) {
            // Added only after the load succeeded, since its position becomes the index for
            // RelinkBank and DeleteBank.
            FLoaded.push_back(name);
        } else {
            FRefused.push_back(name); // read once, reported once
        }
    }
}

} // namespace vorlane

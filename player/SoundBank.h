#pragma once

#include "archive/Stream.h"
#include "player/SoundLoaders.h"
#include "sound/Location.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

class FormatError;
class TVLBFile;

inline constexpr std::string_view kSoundPackPath = "/sound/data/gamesnd_vorlane.sp0";

// "w6_z06_n011": the world as it is, the zone padded to 2 digits, the node to 3.
std::string BuildLocationKey(const LocationKey& Key = CurrentLocation());

using BankList = std::vector<std::string>;

// The bank lists of a sound pack read so far, by where each starts in the file:
// nodes whose lists start at the same place share one list, so that many nodes
// naming one long list cost that list once.
using BankLists = std::map<std::int64_t, std::shared_ptr<BankList>>;

// One name of the sound pack and the banks listed under it.
class TRBankNode {
public:
    // Reads the node record at the stream's position and its bank list, which
    // lies at TableBase plus the record's offset, through Lists. Leaves the
    // stream just after the record.
    void LoadFromStream(std::int64_t TableBase, Stream& stream, BankLists& Lists);
    // The bank names in order, duplicates included.
    std::span<const std::string> BankNames() const;
    // The list the names are the start of (shared with other nodes), or null.
    const BankList* SharedList() const { return FBankList.get(); }

    std::string FName;

private:
    std::shared_ptr<const BankList> FBankList;
    std::size_t FBankCount = 0;
};

// The sound catalogue: registers every project and sequence with the player and
// keeps the player's banks in line with the current location. FLoaded runs in
// parallel with the player's banks: position i names the bank at position i.
class TRSoundBank {
public:
    TRSoundBank(TVLBFile& Archive, SoundLoaders& Player);

    // Loads the projects of "/sound", the sequences of "/sound/sequence" and the
    // built-in sequence, then reads the sound pack. A damaged file costs that
    // file only: a project or sequence keeps what was read before the damage, a
    // damaged sound pack the nodes read before it; each is added to Errors() and
    // loading goes on with the next file.
    void Scan();
    // Relinks the loaded banks that the location still wants, unloads the others
    // when UnloadOthers, then loads the wanted banks not loaded yet. A bank that
    // is refused is added to Errors(), skipped and not tried again.
    void SelectBanks(bool UnloadOthers);

    // The damage that ended reading the sound pack; empty when it was read whole.
    const std::string& PackError() const { return FPackError; }
    // One message per file that failed, naming it, in the order met.
    const std::vector<std::string>& Errors() const { return FErrors; }

    std::vector<std::unique_ptr<TRBankNode>> FNodes;
    std::vector<std::string> FLoaded;

private:
    void ReadSoundPack();
    std::vector<std::string> WantedBanks() const;
    template <typename Loader> bool Load(const std::string& Path, Loader&& Read);
    void Report(std::string_view Path, const FormatError& Error);

    TVLBFile& FArchive;
    SoundLoaders& FPlayer;
    std::string FPackError;
    std::vector<std::string> FErrors;
    std::vector<std::string> FRefused; // banks that failed to load
};

} // namespace vorlane

#pragma once

#include "audio/BankItem.h"
#include "audio/BankLinks.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vorlane {

class TVLBFile;
struct TVLBItem;

class TRSoundGroupFile;

// Binds the sounds with one pair of ids to one item of the bank.
class TRSoundGroupHeader {
public:
    explicit TRSoundGroupHeader(TRSoundGroupFile* Owner) : FOwner(Owner) {}
    // Reads the whole header: 104 bytes in layout A, 108 in layout B.
    void LoadFromStream(Stream& stream, std::uint32_t Version);

    std::uint16_t FSoundId = 0xFFFF;
    std::uint16_t FProjectId = 0xFFFF;
    std::uint32_t FItemIndex = 0xFFFFFFFF;
    TRSoundGroupFile* FOwner;
};

// A sound bank (".sb0"): sample records, silence records and the groups that
// combine them, and the headers that link the engine's sounds to them.
//
// File: a 28-byte header (version, header count H, item count R, L, X), H group
// headers, R items of 164 bytes, the link area (the groups' member lists, in
// item order; 8 L + X bytes) and the sample data area.
class TRSoundGroupFile {
public:
    static constexpr std::uint32_t kVersionLayoutA = 0x00100000;
    static constexpr std::uint32_t kItemSize = 164;

    // Archive: where sample stream files (".SS0") are looked up. Links: the sounds
    // to bind, or null to bind none.
    TRSoundGroupFile(const TVLBFile& Archive, BankLinks* Links);
    TRSoundGroupFile(const TRSoundGroupFile&) = delete;
    TRSoundGroupFile& operator=(const TRSoundGroupFile&) = delete;
    // Detaches the sounds linked by the headers, then frees the items.
    ~TRSoundGroupFile();

    // Reads the bank from `stream` standing at its first byte; FEntry is set
    // before. The stream reads on to the archive's end (OpenItemReadOn): the
    // counts of the bank decide what is read. A damaged bank raises FormatError,
    // and no sound stays linked to it.
    void LoadFromStream(Stream& stream);
    // Links the headers again (sounds loaded since then get their items).
    void Relink();

    struct DataLocation {
        const TVLBItem* Entry; // null = no data
        std::uint32_t Offset;  // inside Entry's file
    };
    // Where a sample record's data lies, decided by the end of its name: ".SS0" in
    // a stream file of its own, ".LS0" nowhere, anything else in this bank.
    DataLocation LocateData(std::string_view Name, std::uint32_t DataOffset) const;

    bool IsLayoutA() const { return FVersion == kVersionLayoutA; }
    std::uint32_t HeaderSize() const { return IsLayoutA() ? 104 : 108; }

    std::vector<std::unique_ptr<TRSoundGroupHeader>> FHeaders;
    // Every item in file order; null where the kind code is unknown, so that the
    // positions stay those of the file.
    std::vector<std::unique_ptr<TRBankItem>> FItems;
    std::vector<std::uint32_t> FKindCodes; // each item's kind code as stored
    std::uint32_t FVersion = 0;
    std::uint32_t FDataStart = 0;
    const TVLBItem* FEntry = nullptr; // the bank's entry in the archive; not owned

private:
    std::unique_ptr<TRBankItem> CreateItem(std::uint32_t kind);
    void ReadItems(Stream& stream, std::uint32_t count);
    void CheckHeaderIndexes(Stream& stream, std::int64_t start) const;
    void ReadMemberLists(Stream& stream);
    void CheckNesting(Stream& stream, std::int64_t itemTable) const;
    void LinkHeaders();

    struct HeaderLink {
        std::uint16_t SoundId;
        std::uint16_t ProjectId;
        TRBankItem* Item;
    };
    // Each pair of ids once, where its first header with an item stands, with
    // the item of its last such header: linking a pair again only replaces the
    // item, and each link visits every sound of the pair.
    std::vector<HeaderLink> DistinctLinks() const;

    const TVLBFile& FArchive;
    BankLinks* FLinks;
    bool FLinked = false;
};

} // namespace vorlane

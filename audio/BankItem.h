#pragma once

#include "archive/Stream.h"

namespace vorlane {

class TRSoundGroupFile;

// Anything a bank's item table holds: a sample record, a silence record or a
// group. Sounds refer to items of every kind through this base. Item state has no
// lock of its own: the sounds that use an item serialise all calls on it.
class TRBankItem {
public:
    explicit TRBankItem(TRSoundGroupFile* Owner) : FOwner(Owner) {}
    TRBankItem(const TRBankItem&) = delete;
    TRBankItem& operator=(const TRBankItem&) = delete;
    virtual ~TRBankItem() = default;

    // Reads the 156-byte body that follows the item's kind code.
    virtual void LoadFromStream(Stream& stream) = 0;

    TRSoundGroupFile* FOwner;
    bool FPlaying = false; // shared by every sound that plays this item
};

} // namespace vorlane

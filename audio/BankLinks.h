#pragma once

#include <cstdint>

namespace vorlane {

class TRBankItem;

// How a bank reaches the sounds of the higher layer (the player facade implements
// it): reading or relinking a bank binds sounds to its items, deleting it
// detaches them again.
class BankLinks {
public:
    virtual ~BankLinks() = default;
    // Makes Item the source of the sounds with these ids (registering those of
    // projects that pass their location test as playable by name).
    virtual void Link(std::uint16_t SoundId, std::uint16_t ProjectId, TRBankItem* Item) = 0;
    // Detaches every sound with these ids and unregisters it.
    virtual void Unlink(std::uint16_t SoundId, std::uint16_t ProjectId) = 0;
};

} // namespace vorlane

/*
 * Finds a bank's entry in the archive, builds the bank and loads it from a stream over that entry.
 */
#include "cli/OpenBank.h"

#include <stdexcept>

namespace vorlane::cli {

std::unique_ptr<TRSoundGroupFile> OpenBank(const TVLBFile& Archive, const std::string& Path) {
    const auto* entry = Archive.FindItem(Path);
    if (entry == nullptr) {
        throw std::runtime_error("no entry " + Path + " in the archive");
    }
    auto bank = std::make_unique<TRSoundGroupFile>(Archive, nullptr);
    // The bank keeps this pointer, which comes from the archive, so the archive must outlive it.
    bank->FEntry = entry;
    auto stream = OpenItemReadOn(*entry);
    bank->LoadFromStream(stream);
    return bank;
}

} // namespace vorlane::cli

/*
 * Names a bank item by trying dynamic_cast against one class after another; the first match wins,
 * and an item that matches none of the four is called TRSoundGroupMultiple without a check.
 */
#include "cli/ObjectNames.h"

#include "audio/SoundGroup.h"
#include "audio/SoundInfos.h"
#include "sound/Family.h"

namespace vorlane::cli {

std::string_view ItemClassName(const TRBankItem& item) {
    if (dynamic_cast<const TRSoundInfos*>(&item) != nullptr) {
        return "TRSoundInfos";
    }
    if (dynamic_cast<const TRSoundInfosNULL*>(&item) != nullptr) {
        return "TRSoundInfosNULL";
    }
    if (dynamic_cast<const TRSoundGroupSeq*>(&item) != nullptr) {
        return "TRSoundGroupSeq";
    }
    if (dynamic_cast<const TRSoundGroupRandom*>(&item) != nullptr) {
        return "TRSoundGroupRandom";
    }
    return "TRSoundGroupMultiple";
}

} // namespace vorlane::cli

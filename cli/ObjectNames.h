#pragma once

#include <string_view>

namespace vorlane {
class TRBankItem;
class TRSndFamilly;
} // namespace vorlane

namespace vorlane::cli {

// The item's class name ("TRSoundInfos", "TRSoundGroupSeq", ...).
std::string_view ItemClassName(const TRBankItem& item);

} // namespace vorlane::cli

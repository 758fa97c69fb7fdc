#pragma once

#include <string_view>

namespace vorlane {
class TRBankItem;
class TRSndFamilly;
} // namespace vorlane

namespace vorlane::cli {

// "pad", "long", "shuffle" or "plain".
std::string_view FamilyKind(const TRSndFamilly& family);
// The item's class name ("TRSoundInfos", "TRSoundGroupSeq", ...).
std::string_view ItemClassName(const TRBankItem& item);

} // namespace vorlane::cli

#pragma once

#include "archive/VlbFile.h"
#include "audio/SoundGroupFile.h"

#include <memory>
#include <string>

namespace vorlane::cli {

// Reads the bank at Path of the archive as the player does, linking no sounds.
// Throws std::runtime_error when the archive has no such entry, FormatError when
// the bank is damaged.
std::unique_ptr<TRSoundGroupFile> OpenBank(const TVLBFile& Archive, const std::string& Path);

} // namespace vorlane::cli

#pragma once

#include "audio/output/SampleSource.h"
#include "audio/output/UserFile.h"

namespace vorlane::audio {

// Recognises the file by its first bytes ("RIFF" or "OggS") and opens the
// matching decoder; anything else is kErrorFileForm.
SourceResult OpenFileSource(const UserFile& file);

} // namespace vorlane::audio

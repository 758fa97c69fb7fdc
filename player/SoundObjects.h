#pragma once

#include "archive/VlbFile.h"
#include "audio/output/AudioOutput.h"
#include "player/SoundBank.h"
#include "player/SoundPlayer.h"

#include <memory>

namespace vorlane {

// The process-wide archive reader, player facade and sound catalogue.
extern std::unique_ptr<TVLBFile> ArchiveFile;
extern std::unique_ptr<TSoundPlayer> SoundPlayer;
extern std::unique_ptr<TRSoundBank> SoundBank;

// Start-up: the archive reader, then the player (which starts the audio output
// on Device), then the catalogue.
void CreateSoundObjects(int Device = audio::kDeviceDefault);
// Program end: the player first (it stops every sound and frees the banks, whose
// records refer to archive entries), then the archive reader, then the catalogue.
void FreeSoundObjects();

// The three objects for the life of a scope.
class SoundObjectsScope {
public:
    explicit SoundObjectsScope(int Device = audio::kDeviceDefault) { CreateSoundObjects(Device); }
    ~SoundObjectsScope() { FreeSoundObjects(); }
    SoundObjectsScope(const SoundObjectsScope&) = delete;
    SoundObjectsScope& operator=(const SoundObjectsScope&) = delete;
};

} // namespace vorlane

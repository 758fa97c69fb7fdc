/*
 * Holds the three process-wide objects; player and catalogue keep references to the archive
 * reader, so it is built first and outlives the player.
 */
#include "player/SoundObjects.h"

namespace vorlane {

std::unique_ptr<TVLBFile> ArchiveFile;
std::unique_ptr<TSoundPlayer> SoundPlayer;
std::unique_ptr<TRSoundBank> SoundBank;

void CreateSoundObjects(int Device) {
    ArchiveFile = std::make_unique<TVLBFile>();
    SoundPlayer = std::make_unique<TSoundPlayer>(*ArchiveFile, Device);
    SoundBank = std::make_unique<TRSoundBank>(*ArchiveFile, *SoundPlayer);
}

void FreeSoundObjects() {
    SoundPlayer.reset();
    ArchiveFile.reset();
    SoundBank.reset();
}

} // namespace vorlane

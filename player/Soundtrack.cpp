/*
 * Builds the archive reader, the player and the catalogue in that order, as each later one refers
 * to those before it, and publishes them under process-wide names. Loading is handed on with the
 * dispatcher and the track-end callback. Freeing runs the other way, after the end delivery is cut
 * off.
 */
#include "player/Soundtrack.h"

#include "archive/VlbFile.h"
#include "player/SoundBank.h"
#include "player/SoundPlayer.h"
#include "player/SoundtrackLoading.h"
#include "sound/AutoAdvance.h"
#include "sound/Location.h"
#include "sound/Trace.h"
#include "sound/TrackEnded.h"

#include <cassert>

namespace vorlane {

// These names own nothing; the living Soundtrack sets and clears them.
TVLBFile* ArchiveFile = nullptr;
TSoundPlayer* SoundPlayer = nullptr;
TRSoundBank* SoundBank = nullptr;

Soundtrack::Soundtrack(int Device, MainThreadDispatcher* Dispatcher)
    : Soundtrack(std::make_unique<TVLBFile>(), Device, Dispatcher) {}

Soundtrack::Soundtrack(std::unique_ptr<TVLBFile> OpenArchive, int Device,
                       MainThreadDispatcher* Dispatcher)
    : FDispatcher(Dispatcher != nullptr ? *Dispatcher : FQueue), FArchive(std::move(OpenArchive)) {
    assert(ArchiveFile == nullptr && "one soundtrack at a time");
    SetMainThreadDispatcher(&FDispatcher);
    FPlayer = std::make_unique<TSoundPlayer>(*FArchive, Device);
    FCatalogue = std::make_unique<TRSoundBank>(*FArchive, *FPlayer);
    // Published only once all three objects exist, so that no name leads to a half-built
    // soundtrack.
    ArchiveFile = FArchive.get();
    SoundPlayer = FPlayer.get();
    SoundBank = FCatalogue.get();
}

Soundtrack::~Soundtrack() {
    SetTrackEndedHandler({});
    // Drops ends already posted, which removing the handler alone need not do.
    DropPendingTrackEnds();
    // Cleared before the objects are freed, so that code running while sounds stop finds null and
    // not a dying object.
    SoundBank = nullptr;
    SoundPlayer = nullptr;
    ArchiveFile = nullptr;
    FCatalogue.reset();
    FPlayer.reset();
    FArchive.reset();
    ResetProcessSettings();
    SetMainThreadDispatcher(nullptr);
}

std::vector<std::string> Soundtrack::Load(std::function<void()> TrackEnded) {
    return LoadSoundtrack(*FCatalogue, *FPlayer, {FDispatcher, std::move(TrackEnded)});
}

std::vector<std::string> Soundtrack::OpenAndLoad(const std::string& FileName,
                                                 std::function<void()> TrackEnded) {
    return OpenAndLoadSoundtrack(*FArchive, FileName, *FCatalogue, *FPlayer,
                                 {FDispatcher, std::move(TrackEnded)});
}

// The next soundtrack starts as the program does: Auto advance off, no
// location, no trace.
void Soundtrack::ResetProcessSettings() {
    AutoAdvance = false;
    SetLocation({});
    SetTraceSink(nullptr);
}

} // namespace vorlane

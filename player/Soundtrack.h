#pragma once

#include "audio/output/AudioOutput.h"
#include "sound/MainThread.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlane {

class TRSoundBank;
class TSoundPlayer;
class TVLBFile;

// The process state of a front end, in one value: the archive reader, the player
// facade (which starts the audio output) and the catalogue, the main-thread queue
// and the end delivery, and the sound side's process-wide settings (Auto advance,
// the location, the trace sink), which it resets when freed. One lives at a
// time; the window and the command line each make one on the main thread and
// free it there, sounds still playing or not.
//
// Freed in one order: the end handler first (it calls the front end), then the
// catalogue, the player (it stops every sound and frees the banks, whose records
// refer to archive entries), the archive reader, and last the process-wide
// settings and the dispatcher, so that nothing posted while stopping can run.
class Soundtrack {
public:
    // Device: an output device of AudioOutput (kDeviceDefault, kDeviceOffline, ...).
    // Track ends run through Dispatcher (the window's event loop), or through
    // the own queue when it is null (the command line's loops, tests).
    explicit Soundtrack(int Device, MainThreadDispatcher* Dispatcher = nullptr);
    // The same on an archive reader opened before: the command line opens it
    // first, so that a file it cannot read starts no output.
    Soundtrack(std::unique_ptr<TVLBFile> OpenArchive, int Device,
               MainThreadDispatcher* Dispatcher = nullptr);
    ~Soundtrack();
    Soundtrack(const Soundtrack&) = delete;
    Soundtrack& operator=(const Soundtrack&) = delete;

    TVLBFile& Archive() { return *FArchive; }
    TSoundPlayer& Player() { return *FPlayer; }
    TRSoundBank& Catalogue() { return *FCatalogue; }
    const TVLBFile& Archive() const { return *FArchive; }
    const TSoundPlayer& Player() const { return *FPlayer; }
    const TRSoundBank& Catalogue() const { return *FCatalogue; }
    // The own queue, which the command line runs between its steps.
    MainThreadQueue& Queue() { return FQueue; }

    // The loading of the window's first activation into the open archive (see
    // LoadSoundtrack); TrackEnded runs on the main thread at each track's end.
    // Returns one message per file that failed.
    std::vector<std::string> Load(std::function<void()> TrackEnded);
    // The same, opening FileName mounted at "/sound" first.
    std::vector<std::string> OpenAndLoad(const std::string& FileName,
                                         std::function<void()> TrackEnded);

private:
    void ResetProcessSettings();

    MainThreadQueue FQueue; // first in, last out: the dispatcher may point at it
    MainThreadDispatcher& FDispatcher;
    std::unique_ptr<TVLBFile> FArchive;
    std::unique_ptr<TSoundPlayer> FPlayer;
    std::unique_ptr<TRSoundBank> FCatalogue;
};

// The living soundtrack's parts under their process-wide names; null while
// none lives.
extern TVLBFile* ArchiveFile;
extern TSoundPlayer* SoundPlayer;
extern TRSoundBank* SoundBank;

} // namespace vorlane

#pragma once

#include <functional>
#include <string>

namespace vorlane {

class MainThreadDispatcher;
class TRSoundBank;
class TSoundPlayer;
class TVLBFile;

// How track ends reach the front end: TrackEnded runs on the main thread through
// Dispatcher, for sequences and for the sounds named by track identifiers.
struct TrackEndDelivery {
    MainThreadDispatcher& Dispatcher;
    std::function<void()> TrackEnded;
};

// The loading of the window's first activation, after the archive is open: scans
// the archive, loads the banks of node 11 and then also of node 91 (world 6,
// zone 6), and binds the end of every registered sound named by a track
// identifier. An error while reading a file ends the loading there and is shown
// in a message box; what was loaded stays, and the sounds loaded are still
// bound. Returns that error, or nothing.
std::string LoadSoundtrack(TRSoundBank& Catalogue, TSoundPlayer& Player, TrackEndDelivery Delivery);

// The same, opening FileName mounted at "/sound" first; the reader shows its own
// errors and a damaged tree keeps what was read.
std::string OpenAndLoadSoundtrack(TVLBFile& Archive, const std::string& FileName,
                                  TRSoundBank& Catalogue, TSoundPlayer& Player,
                                  TrackEndDelivery Delivery);

} // namespace vorlane

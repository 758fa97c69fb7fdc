#pragma once

#include <functional>
#include <string>
#include <vector>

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
// identifier. A file that fails to read costs that file only; loading goes on.
// Returns one message per file that failed (the catalogue's Errors()), for the
// front end to show; empty when everything was read.
std::vector<std::string> LoadSoundtrack(TRSoundBank& Catalogue, TSoundPlayer& Player,
                                        TrackEndDelivery Delivery);

// The same, opening FileName mounted at "/sound" first; the reader shows its own
// errors and a damaged tree keeps what was read.
std::vector<std::string> OpenAndLoadSoundtrack(TVLBFile& Archive, const std::string& FileName,
                                               TRSoundBank& Catalogue, TSoundPlayer& Player,
                                               TrackEndDelivery Delivery);

} // namespace vorlane

#include "player/SoundtrackLoading.h"

#include "archive/VlbFile.h"
#include "player/SoundBank.h"
#include "player/SoundPlayer.h"
#include "sound/Location.h"
#include "sound/MainThread.h"
#include "sound/TrackEnded.h"
#include "sound/TrackTable.h"

#include <exception>

namespace vorlane {
namespace {

void LoadCatalogue(TRSoundBank& Catalogue) {
    SetLocation({6, 6, 11});
    Catalogue.Scan();
    Catalogue.SelectBanks(true);
    LocationNode = 91;
    Catalogue.SelectBanks(false);
}

} // namespace

std::vector<std::string> LoadSoundtrack(TRSoundBank& Catalogue, TSoundPlayer& Player,
                                        TrackEndDelivery Delivery) {
    SetMainThreadDispatcher(&Delivery.Dispatcher);
    SetTrackEndedHandler(std::move(Delivery.TrackEnded));
    std::string stopped; // anything but a damaged file (out of memory) ends the loading
    try {
        LoadCatalogue(Catalogue);
    } catch (const std::exception& failure) {
        stopped = failure.what();
    }
    // Also after such an error: the track sounds that did load must report their
    // end, or Auto advance would stop at them.
    for (const auto id : TrackIds) {
        if (auto* sound = Player.FindSound(id)) {
            BindTrackEnd(*sound);
        }
    }
    auto errors = Catalogue.Errors();
    if (!stopped.empty()) {
        errors.push_back(stopped);
    }
    return errors;
}

std::vector<std::string> OpenAndLoadSoundtrack(TVLBFile& Archive, const std::string& FileName,
                                               TRSoundBank& Catalogue, TSoundPlayer& Player,
                                               TrackEndDelivery Delivery) {
    Archive.Open(FileName, "/sound", true);
    return LoadSoundtrack(Catalogue, Player, std::move(Delivery));
}

} // namespace vorlane

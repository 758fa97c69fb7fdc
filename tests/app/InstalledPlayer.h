#pragma once

// vorlane-player installed in a folder of its own, so that the settings go to
// the XDG folders below it and nothing is written elsewhere. Its archive holds
// the first track of the table as a sequence that plays for ever, and its
// settings file a track stored at its own place, a key that saving the list
// drops.

#include "sound/TrackTable.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SoundtrackFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vorlane::test {

struct InstalledPlayer {
    InstalledPlayer() {
        std::filesystem::create_directories(temp.Path("prefix/bin"));
        std::filesystem::create_directories(temp.Path("prefix/share/vorlane"));
        std::filesystem::create_directories(temp.Path("work"));
        std::filesystem::copy_file(VORLANE_PLAYER_PROGRAM, program);
        Archive().Write(temp, "data/vorlane/sound.vlb");
        temp.Write("config/vorlane/config.ini", "[ItemIndex]\n" + ownPlace + "\n");
    }
    static SoundtrackArchive Archive() {
        SoundtrackArchive soundtrack;
        soundtrack.sequences = {EndlessSequence(std::string(TrackIds[0]), 11)};
        soundtrack.bank.Header(11, 7, soundtrack.Constant(4410, 3000));
        return soundtrack;
    }
    // Without Bus the player has no session bus and so is always the first.
    ChildProcess Start(std::vector<std::string> Arguments = {}, bool Bus = false) const {
        Arguments.insert(Arguments.begin(), program);
        return {Arguments, temp.Path("work"), Environment(Bus)};
    }
    std::vector<std::string> Environment(bool Bus) const {
        std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy",
                                             "XDG_CONFIG_HOME=" + temp.Path("config"),
                                             "XDG_DATA_HOME=" + temp.Path("data")};
        if (!Bus) {
            environment.emplace_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
        }
        return environment;
    }
    std::string Settings() const { return temp.Path("config/vorlane/config.ini"); }

    TempFolder temp;
    std::string program = temp.Path("prefix/bin/vorlane-player");
    std::string ownPlace = std::string(TrackIds[0]) + "=0";
};

} // namespace vorlane::test

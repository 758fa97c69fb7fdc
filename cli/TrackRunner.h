#pragma once

#include "player/SoundPlayerTarget.h"
#include "player/TrackSettings.h"
#include "player/Transport.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlane {
class TSoundPlayer;
}

namespace vorlane::cli {

// Plays a list of tracks the way the window's list does, through the one
// transport: starting one stops the one started before, every start applies the
// volume again, and at a track's end the next entry starts when Auto advance is
// on (playing stops otherwise, and after the last entry).
class TrackRunner {
public:
    TrackRunner(TSoundPlayer& Player, std::vector<std::string> Tracks, float Level);

    void Start(std::size_t Index);
    // Plays Take again from its start; its track must be one of the entries.
    void Start(const Take& Take);
    void Stop();
    // The end-of-track handler; ignored while nothing is started.
    void TrackEnded();
    // Starts the entry after the one last started, or stops after the last.
    void Next();
    void TogglePause();

    bool Playing() const { return FTransport.Playing(); }
    bool Paused() const { return FTransport.Paused(); }
    vorlane::Transport& Transport() { return FTransport; }
    // The entry last started (kept by Stop), and how many starts there were.
    std::size_t StartedIndex() const { return FStartedIndex; }
    std::size_t Starts() const { return FStarts; }
    const std::vector<std::string>& Tracks() const { return FTracks; }

    // Called with the entry's index at each start, before anything plays.
    std::function<void(std::size_t)> OnStart;

private:
    SoundPlayerTarget FTarget;
    vorlane::Transport FTransport;
    std::vector<std::string> FTracks;
    float FLevel;
    std::size_t FStartedIndex = 0;
    std::size_t FStarts = 0;
};

// The take of the take file Path, for the archive at Archive that Player
// loaded; TakeFileError naming the file when it cannot be read, is of another
// archive, holds an impossible generator state or names a track the archive
// cannot play.
Take ReadTakeFor(const TSoundPlayer& Player, const std::string& Archive, const std::string& Path);

// Auto advance on or off for a command, off again afterwards.
class AutoAdvanceScope {
public:
    explicit AutoAdvanceScope(bool on);
    ~AutoAdvanceScope();
    AutoAdvanceScope(const AutoAdvanceScope&) = delete;
    AutoAdvanceScope& operator=(const AutoAdvanceScope&) = delete;
};

// The track names for a command: each TRACK as the player names it (a track
// identifier may be given in any letter case), or as the window's list shows it
// (List: the names it was given; else the default names, in any letter case),
// or, with none given, every track identifier that can sound. Throws
// std::runtime_error for a TRACK that names neither a sequence nor a registered
// sound nor a track, a name several tracks show, or a sequence none of whose
// sounds is in a loaded bank (it would stay silent and never end).
std::vector<std::string> ResolveTracks(const TSoundPlayer& Player,
                                       const std::vector<std::string>& Given,
                                       std::span<const TrackEntry> List = {});

} // namespace vorlane::cli

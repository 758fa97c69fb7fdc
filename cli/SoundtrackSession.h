#pragma once

#include "archive/MessageBoxes.h"
#include "archive/VlbFile.h"
#include "cli/Command.h"
#include "player/SoundBank.h"
#include "player/SoundPlayer.h"
#include "player/Soundtrack.h"
#include "sound/MainThread.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::cli {

// Message boxes of the core as lines on the command's error stream.
class CommandMessages final : public MessageBoxes {
public:
    CommandMessages(std::ostream& err, std::string_view command);
    ~CommandMessages() override;
    CommandMessages(const CommandMessages&) = delete;
    CommandMessages& operator=(const CommandMessages&) = delete;

    void Show(std::string_view caption, std::string_view text, MessageIcon icon) override;

private:
    std::ostream& err_;
    std::string command_;
};

// The command line's front end on a Soundtrack: the archive loaded as the window
// loads it on its first activation, on the given output device, with the core's
// messages on the command's error stream. Track ends arrive through the
// soundtrack's queue, which the command runs between steps, and go to
// OnTrackEnded.
class SoundtrackSession {
public:
    // Throws like OpenArchive when the archive cannot be read at all.
    SoundtrackSession(const std::string& FileName, Invocation& call, std::string_view command,
                      int Device);
    ~SoundtrackSession();
    SoundtrackSession(const SoundtrackSession&) = delete;
    SoundtrackSession& operator=(const SoundtrackSession&) = delete;

    // True when anything read was damaged (tree, sound pack, a file).
    bool Damaged() const;

    CommandMessages messages;
    Soundtrack soundtrack;
    // The soundtrack's parts, under the names the commands use.
    TVLBFile* const archive;
    TSoundPlayer* const player;
    TRSoundBank* const catalogue;
    MainThreadQueue& mainThread;
    std::function<void()> OnTrackEnded;
    std::vector<std::string> loadErrors; // one per file that failed, each also on stderr
};

} // namespace vorlane::cli

/*
 * Opens an archive for one command and loads its soundtrack, while the core's messages become
 * lines on the command's error stream. Load failures are gathered during construction, reported
 * there, and later decide the result of Damaged.
 */
#include "cli/SoundtrackSession.h"

#include "archive/TextHelpers.h"
#include "cli/OpenArchive.h"

#include <ostream>

namespace vorlane::cli {

CommandMessages::CommandMessages(std::ostream& err, std::string_view command)
    : err_(err), command_(command) {
    SetMessageBoxes(this);
}

CommandMessages::~CommandMessages() {
    SetMessageBoxes(nullptr);
}

void CommandMessages::Show(std::string_view /*caption*/, std::string_view text, MessageIcon icon) {
    err_ << "vorlane-cli " << command_ << (icon == MessageIcon::Error ? ": error: " : ": warning: ")
         << TerminalSafe(text) << '\n';
}

// The messages member is declared first, so it is registered before the archive opens and removed
// only after the soundtrack is destroyed.
SoundtrackSession::SoundtrackSession(const std::string& FileName, Invocation& call,
                                     std::string_view command, int Device)
    : messages(call.err, command), soundtrack(OpenArchive(FileName, call, command), Device),
      archive(&soundtrack.Archive()), player(&soundtrack.Player()),
      catalogue(&soundtrack.Catalogue()), mainThread(soundtrack.Queue()) {
    // OnTrackEnded is looked up at each track end, so a command may set or clear it after loading.
    loadErrors = soundtrack.Load([this] {
        if (OnTrackEnded) {
            OnTrackEnded();
        }
    });
    for (const auto& error : loadErrors) {
        messages.Show("Vorlane - music player", error, MessageIcon::Warning);
    }
}

SoundtrackSession::~SoundtrackSession() = default;

bool SoundtrackSession::Damaged() const {
    return !archive->LoadError().empty() || !loadErrors.empty();
}

} // namespace vorlane::cli

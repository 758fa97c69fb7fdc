/*
 * Checks one archive file and prints the numeric result with a short wording beside it. A static
 * registration object adds the command at start-up, and RunCheck then turns the code into an exit
 * status.
 */
#include "archive/ArchiveCheck.h"
#include "cli/Command.h"

#include <ostream>

namespace vorlane::cli {
namespace {

std::string_view Meaning(int code) {
    switch (code) {
    case kArchiveAccepted:
        return "accepted";
    case kArchiveMissing:
        return "file not found";
    case kArchiveBadSignature:
        return "bad signature";
    case kArchiveBadFormat:
        return "unknown format word";
    case kArchiveTrailerZero:
        return "trailer word 0";
    case kArchiveUnreadable:
        return "cannot be opened or read";
    case kArchiveTrailerFlagClear:
        return "trailer flag bit 0 clear";
    default:
        return "unknown";
    }
}

int RunCheck(Invocation& call) {
    if (call.args.size() != 1) {
        throw UsageError("expected one FILE");
    }
    // The exit status is 0 for acceptance alone. The other codes share 1, including one that
    // Meaning words as "unknown", so the printed number is what tells them apart.
    const int code = CheckSoundArchive(call.args[0]);
    call.out << code << ' ' << Meaning(code) << '\n';
    return code == kArchiveAccepted ? 0 : 1;
}

const CommandRegistration registration{{
    .name = "check",
    .usage = "check FILE",
    .summary = "start-up check of a sound.vlb: prints its code and meaning (0 = accepted)",
    .run = RunCheck,
}};

} // namespace
} // namespace vorlane::cli

/*
 * Looks up each given path in an archive and prints one tab-separated line for it, in the order of
 * the arguments. Text from the command line and the archive goes through TerminalSafe before it is
 * printed.
 */
#include "archive/TextHelpers.h"
#include "cli/Command.h"
#include "cli/OpenArchive.h"

#include <ostream>

namespace vorlane::cli {
namespace {

int RunFind(Invocation& call) {
    if (call.args.size() < 2) {
        throw UsageError("expected ARCHIVE and at least one PATH");
    }
    const auto archive = OpenArchive(call.args[0], call, "find");
    for (auto path = call.args.begin() + 1; path != call.args.end(); ++path) {
        call.out << TerminalSafe(*path) << '\t';
        if (const auto* item = archive->FindItem(*path)) {
            call.out << TerminalSafe(item->Name) << '\t' << item->Offset << '\t' << item->Size
                     << '\n';
        } else {
            call.out << "none\n";
        }
    }
    // A path that resolves to nothing is an answer, not a failure, so the exit code is still 0.
    return 0;
}

const CommandRegistration registration{{
    .name = "find",
    .usage = "find ARCHIVE PATH...",
    .summary = "the entry each path resolves to: PATH, name, offset, size (tab-separated), "
               "or PATH and none",
    .run = RunFind,
}};

} // namespace
} // namespace vorlane::cli

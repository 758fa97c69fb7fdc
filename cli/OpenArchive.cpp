/*
 * Separates two outcomes of opening an archive: if it did not open, its error text is thrown; if
 * it opened but still reports an error, that becomes a warning and the archive is returned.
 */
#include "cli/OpenArchive.h"

#include "archive/TextHelpers.h"

#include <ostream>
#include <stdexcept>

namespace vorlane::cli {

std::unique_ptr<TVLBFile> OpenArchive(const std::string& FileName, Invocation& call,
                                      std::string_view command) {
    auto archive = std::make_unique<TVLBFile>();
    archive->Open(FileName, "/sound", false);
    if (!archive->IsOpen()) {
        throw std::runtime_error(archive->LoadError());
    }
    if (!archive->LoadError().empty()) {
        call.err << "vorlane-cli " << command << ": warning: " << TerminalSafe(archive->LoadError())
                 << "\n";
    }
    return archive;
}

} // namespace vorlane::cli

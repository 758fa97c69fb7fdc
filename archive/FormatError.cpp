#include "archive/FormatError.h"

#include "archive/TextHelpers.h"

#include <utility>

namespace vorlane {

FormatError::FormatError(std::string file, std::int64_t offset, std::string_view what)
    // Messages quote names from the archive: they must not reach a terminal raw.
    : std::runtime_error(TerminalSafe(file) + ": offset " + std::to_string(offset) + ": " +
                         TerminalSafe(what)),
      file_(std::move(file)), offset_(offset) {}

} // namespace vorlane

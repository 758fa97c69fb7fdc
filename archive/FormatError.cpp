#include "archive/FormatError.h"

#include <utility>

namespace vorlane {

FormatError::FormatError(std::string file, std::int64_t offset, std::string_view what)
    : std::runtime_error(file + ": offset " + std::to_string(offset) + ": " + std::string(what)),
      file_(std::move(file)), offset_(offset) {}

} // namespace vorlane

#pragma once

#include "archive/VlbFile.h"
#include "cli/Command.h"

#include <memory>
#include <string>

namespace vorlane::cli {

// Opens an archive mounted at "/sound", as the player does. Throws a one-line
// std::runtime_error when nothing could be read (missing, unreadable, bad
// signature); a damaged tree is only warned about on call.err, since what was
// read before the damage is still usable.
std::unique_ptr<TVLBFile> OpenArchive(const std::string& FileName, Invocation& call,
                                      std::string_view command);

} // namespace vorlane::cli

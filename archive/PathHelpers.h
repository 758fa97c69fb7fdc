#pragma once

#include <string>
#include <string_view>

namespace vorlane {

// True when something other than a folder exists at Path (following links).
bool FileExists(const std::string& Path);

// Path up to and including its last "/"; empty when it has none.
std::string FolderOf(std::string_view Path);

} // namespace vorlane

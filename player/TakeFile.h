#pragma once

#include "player/Take.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlane {

// A take file, or take settings, that cannot be used: the message names the
// file and what is wrong with it.
class TakeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What tells archives apart: the file's size and a hash of its first and last
// megabyte. Empty when the file cannot be read.
std::string ArchiveFingerprint(const std::string& Path);

// A take as key and value pairs (the "[Take]" section of a take file, the
// window's "Take" settings), tied to the archive it was played from.
using TakeValues = std::vector<std::pair<std::string, std::string>>;
TakeValues ValuesOfTake(const Take& Take, std::string_view Fingerprint);
// The take the values hold; TakeFileError naming Source when a value is
// missing or malformed, the values are of another archive (Fingerprint), or the
// generator state is none the generator can be in. The track is not checked
// against the archive: the front end does that.
Take TakeOfValues(const std::function<std::optional<std::string>(std::string_view)>& Value,
                  std::string_view Fingerprint, const std::string& Source);

// A take file: an ini file with one "[Take]" section. Write replaces the file
// atomically; TakeFileError when it cannot be written or read.
void WriteTakeFile(const std::string& Path, const Take& Take, std::string_view Fingerprint);
Take ReadTakeFile(const std::string& Path, std::string_view Fingerprint);

} // namespace vorlane

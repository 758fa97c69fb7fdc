#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlane {

// The one error that every reader of outside data raises: it names the file and
// the byte offset (in that file) where reading went wrong.
class FormatError : public std::runtime_error {
public:
    FormatError(std::string file, std::int64_t offset, std::string_view what);

    const std::string& File() const noexcept { return file_; }
    std::int64_t Offset() const noexcept { return offset_; }

private:
    std::string file_;
    std::int64_t offset_;
};

} // namespace vorlane

#pragma once

#include "archive/FileStream.h"

#include <string>

namespace vorlane {

// The archive stream that every entry of the tree shares. Entries hold it through
// std::shared_ptr, whose count is the entries' reference count: the file closes
// when the last holder lets go. Linux has no share-deny-write mode, so others may
// still write the file while it is open; readers bound every read by its size.
class TFileStreamEx : public FileStream {
public:
    // Only regular files: opening a pipe or a device could block or never end.
    explicit TFileStreamEx(const std::string& Path);

    // The path it was opened with: sample streams open their own handle by it.
    const std::string FName;
};

} // namespace vorlane

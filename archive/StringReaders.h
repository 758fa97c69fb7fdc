#pragma once

#include "archive/Stream.h"

#include <string>

namespace vorlane {

// A u32 length N (read as signed), then N bytes; the value ends at the first NUL
// among them. All N bytes are consumed. A negative length, or one longer than
// what is left in the stream, raises FormatError at the length's offset before
// anything is allocated.
std::string ReadSizedString(Stream& stream);

// Exactly 72 bytes holding a NUL-terminated name of at most 71 characters.
std::string ReadFixedName(Stream& stream);

} // namespace vorlane

/*
 * Checks the remaining length first, so a short stream fails without being read; otherwise 15
 * bytes are consumed, whether or not they match.
 */
#include "archive/ArchiveHeader.h"

#include <cstring>

namespace vorlane {

bool ReadSignature(Stream& stream) {
    if (stream.Remaining() < 4 + static_cast<std::int64_t>(kSignatureLength)) {
        return false;
    }
    const auto length = ReadU32(stream);
    std::array<char, kSignatureLength> text{};
    ReadExact(stream, std::as_writable_bytes(std::span(text)));
    return length == kSignatureLength &&
           std::string_view(text.data(), ::strnlen(text.data(), text.size())) == kSignatureText;
}

} // namespace vorlane

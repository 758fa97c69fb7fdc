/*
 * Reads the two string forms of the archive, one with a length prefix and one of fixed width, both
 * cut at the first NUL.
 */
#include "archive/StringReaders.h"

#include "archive/FormatError.h"

#include <array>
#include <cstring>

namespace vorlane {
std::string ReadSizedString(Stream& stream) {
    // Taken before the length is read, so that the error points at the length itself.
    const auto at = stream.Position();
    const auto length = ReadI32(stream);
    if (length < 0 || length > stream.Remaining()) {
        throw FormatError(stream.Name(), stream.FileOffset(at),
                          "string length " + std::to_string(length) + " exceeds the " +
                              std::to_string(stream.Remaining()) + " bytes left");
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ReadExact(stream, std::as_writable_bytes(std::span(bytes)));
    // Five bytes "ab", NUL, "cd" become "ab"; without a NUL the whole length stays.
    bytes.resize(::strnlen(bytes.data(), bytes.size()));
    return bytes;
}

std::string ReadFixedName(Stream& stream) {
    std::array<char, 72> bytes{};
    ReadExact(stream, std::as_writable_bytes(std::span(bytes)));
    return {bytes.data(), ::strnlen(bytes.data(), bytes.size() - 1)}; // byte 71 ends it anyway
}

} // namespace vorlane

/*
 * Builds checked reads on top of the virtual Stream calls. The typed readers go through
 * ReadLittleEndian to ReadExact, which turns a short read into the error raised by Fail.
 */
#include "archive/Stream.h"

#include "archive/FormatError.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vorlane {

std::int64_t Stream::Remaining() const {
    const auto left = Size() - Position();
    // The position may lie past the end, which would make the difference negative.
    return left > 0 ? left : 0;
}

void Stream::Fail(std::string_view what) const {
    throw FormatError(Name(), FileOffset(Position()), what);
}

void ReadExact(Stream& stream, std::span<std::byte> buffer) {
    const auto start = stream.Position();
    if (stream.Read(buffer) != buffer.size()) {
        // Going back first makes Fail report where the value starts, not where the data ran out,
        // and leaves the stream where it was before the read.
        stream.Seek(start);
        stream.Fail("unexpected end of data (" + std::to_string(buffer.size()) + " bytes wanted)");
    }
}

void Skip(Stream& stream, std::int64_t count) {
    // Seek accepts positions past the end, so a damaged count must be caught here. With 10 bytes
    // left, 10 is accepted and 11 fails.
    if (count < 0 || count > stream.Remaining()) {
        stream.Fail("unexpected end of data (" + std::to_string(count) + " bytes to skip)");
    }
    stream.Seek(stream.Position() + count);
}

namespace {

template <typename T> T ReadLittleEndian(Stream& stream) {
    std::array<std::byte, sizeof(T)> bytes{};
    ReadExact(stream, bytes);
    if constexpr (std::endian::native == std::endian::big) {
        std::reverse(bytes.begin(), bytes.end());
    }
    T value{};
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

} // namespace

std::uint8_t ReadU8(Stream& stream) {
    return ReadLittleEndian<std::uint8_t>(stream);
}
std::uint16_t ReadU16(Stream& stream) {
    return ReadLittleEndian<std::uint16_t>(stream);
}
std::uint32_t ReadU32(Stream& stream) {
    return ReadLittleEndian<std::uint32_t>(stream);
}
std::int32_t ReadI32(Stream& stream) {
    return ReadLittleEndian<std::int32_t>(stream);
}
float ReadF32(Stream& stream) {
    return ReadLittleEndian<float>(stream);
}

} // namespace vorlane

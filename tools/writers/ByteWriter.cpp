/*
 * Appends values to one growing byte buffer, lowest byte first whatever the host's byte order. The
 * wider integer and float methods all reduce to U8, and most methods return the writer so that
 * calls can be chained.
 */
#include "tools/writers/ByteWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vorlane::tools {

ByteWriter& ByteWriter::U8(std::uint8_t value) {
    bytes_.push_back(std::byte{value});
    return *this;
}

ByteWriter& ByteWriter::U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value & 0xFFU));
    return U8(static_cast<std::uint8_t>(value >> 8U));
}

// The low half goes first: 0x00030000 becomes the bytes 00 00 03 00.
ByteWriter& ByteWriter::U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value & 0xFFFFU));
    return U16(static_cast<std::uint16_t>(value >> 16U));
}

ByteWriter& ByteWriter::I32(std::int32_t value) {
    return U32(static_cast<std::uint32_t>(value));
}

ByteWriter& ByteWriter::F32(float value) {
    return U32(std::bit_cast<std::uint32_t>(value));
}

ByteWriter& ByteWriter::Bytes(std::span<const std::byte> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteWriter& ByteWriter::Text(std::string_view text) {
    for (const char c : text) {
        U8(static_cast<std::uint8_t>(c));
    }
    return *this;
}

ByteWriter& ByteWriter::Zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, std::byte{0});
    return *this;
}

ByteWriter& ByteWriter::SizedString(std::string_view text) {
    U32(static_cast<std::uint32_t>(text.size()));
    return Text(text);
}

// At most 71 characters are kept, so at least one zero always follows: "pcm16" is padded with 67.
ByteWriter& ByteWriter::FixedName(std::string_view text) {
    const auto kept = text.substr(0, 71);
    Text(kept);
    return Zeros(72 - kept.size());
}

// Never grows the buffer: at() throws std::out_of_range if a byte lies past the end.
void ByteWriter::PatchU32(std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes_.at(at + i) = std::byte{static_cast<std::uint8_t>((value >> (8 * i)) & 0xFFU)};
    }
}

} // namespace vorlane::tools

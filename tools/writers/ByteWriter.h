#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vorlane::tools {

// Little-endian byte builder shared by every format writer.
class ByteWriter {
public:
    ByteWriter& U8(std::uint8_t value);
    ByteWriter& U16(std::uint16_t value);
    ByteWriter& U32(std::uint32_t value);
    ByteWriter& I32(std::int32_t value);
    ByteWriter& F32(float value);
    ByteWriter& Bytes(std::span<const std::byte> bytes);
    ByteWriter& Text(std::string_view text); // the characters, no length, no NUL
    ByteWriter& Zeros(std::size_t count);
    // u32 length, then the bytes, no terminator
    ByteWriter& SizedString(std::string_view text);
    // 72 bytes, NUL-padded; longer text is cut to 71 characters
    ByteWriter& FixedName(std::string_view text);

    // Overwrites a u32 written earlier (for sizes and offsets known later).
    void PatchU32(std::size_t at, std::uint32_t value);

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::byte>& Data() const { return bytes_; }
    std::vector<std::byte> Take() { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
};

} // namespace vorlane::tools

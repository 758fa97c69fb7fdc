#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vorlane {

// A readable, seekable byte source: a file, a memory buffer or a window on either.
// Read delivers what exists and reports short reads; the typed readers below
// turn a short read into a FormatError.
class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    virtual std::size_t Read(std::span<std::byte> buffer) = 0;
    // Positions past the end are allowed; reads there deliver nothing.
    virtual void Seek(std::int64_t position) = 0;
    virtual std::int64_t Position() const = 0;
    virtual std::int64_t Size() const = 0;
    // The file this stream reads, for error messages.
    virtual const std::string& Name() const = 0;
    // Where Position() lies in that file (differs for windows on a file).
    virtual std::int64_t FileOffset(std::int64_t position) const { return position; }

    std::int64_t Remaining() const;
    [[noreturn]] void Fail(std::string_view what) const;
};

void ReadExact(Stream& stream, std::span<std::byte> buffer);
void Skip(Stream& stream, std::int64_t count);
std::uint8_t ReadU8(Stream& stream);
std::uint16_t ReadU16(Stream& stream);
std::uint32_t ReadU32(Stream& stream);
std::int32_t ReadI32(Stream& stream);
float ReadF32(Stream& stream);

} // namespace vorlane

/*
 * Presents the stored bytes of a sample record as a seekable virtual file that the audio output
 * reads through callbacks. The callbacks turn their user pointer back into a source and call it; a
 * PCM source takes the first 44 bytes from a generated wave header and the rest from the archive
 * file. The read position belongs to the record and must move together with the file's own
 * position, so seeks go through MoveTo. FBase must be set and the file opened before the first
 * Seek.
 */
#include "audio/SoundHelper.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vorlane {
namespace {

void PutText(std::span<std::byte> at, std::string_view text) {
    std::memcpy(at.data(), text.data(), text.size());
}

void PutU16(std::span<std::byte> at, std::uint32_t value) {
    at[0] = static_cast<std::byte>(value & 0xFFU);
    at[1] = static_cast<std::byte>((value >> 8U) & 0xFFU);
}

void PutU32(std::span<std::byte> at, std::uint32_t value) {
    PutU16(at, value & 0xFFFFU);
    PutU16(at.subspan(2), value >> 16U);
}

// The cast checks nothing: user must have been a TRSoundHelper pointer when it became void*.
TRSoundHelper& SourceOf(void* user) {
    return *static_cast<TRSoundHelper*>(user);
}

} // namespace

TRSoundHelper::TRSoundHelper(const SampleFieldRefs& record)
    : FFileHandle(record.FFileHandle), FPosition(record.FPosition), FDataSize(record.FDataSize) {}

std::uint32_t TRSoundHelper::ReadFile(std::span<std::byte> buffer) {
    return FFileHandle ? static_cast<std::uint32_t>(FFileHandle->Read(buffer)) : 0;
}

bool TRSoundHelper::MoveTo(std::int64_t filePosition, std::uint32_t offset) {
    if (!FFileHandle) {
        return false;
    }
    FFileHandle->Seek(filePosition);
    FPosition = offset;
    return true;
}

std::uint32_t TRSoundHelper::LeftToRead() const {
    const auto length = GetLength();
    // Seeks do not clamp FPosition, so it can lie past the end; the comparison keeps the unsigned
    // subtraction from wrapping.
    return FPosition < length ? length - FPosition : 0;
}

TRWaveSoundHelper::TRWaveSoundHelper(const SampleFieldRefs& record)
    : TRSoundHelper(record), FChannels(record.FChannels), FBitsPerSample(record.FBitsPerSample),
      FSampleRate(record.FSampleRate) {}

void TRWaveSoundHelper::BuildHeader(std::uint32_t dataSize, std::uint32_t bitsPerSample) {
    const std::span header(FHeader);
    // Any width but 8 counts as two bytes per sample: stereo 16-bit at 22050 Hz gives 4 bytes per
    // frame and 88200 per second.
    const auto blockAlign = bitsPerSample == 8 ? FChannels : 2 * FChannels;
    PutText(header, "RIFF");
    // The RIFF size leaves out the first 8 bytes of the header, so 44 - 8 = 36 is added: 1000 data
    // bytes give 1036.
    PutU32(header.subspan(4), dataSize + 36);
    PutText(header.subspan(8), "WAVEfmt ");
    PutU32(header.subspan(16), 16);
    PutU16(header.subspan(20), 1);
    PutU16(header.subspan(22), FChannels);
    PutU32(header.subspan(24), FSampleRate);
    PutU32(header.subspan(28), blockAlign * FSampleRate);
    PutU16(header.subspan(32), blockAlign);
    PutU16(header.subspan(34), bitsPerSample);
    PutText(header.subspan(36), "data");
    PutU32(header.subspan(40), dataSize);
}

std::uint32_t TRWaveSoundHelper::CopyHeader(std::uint32_t headerSize,
                                            std::span<std::byte>& buffer) {
    if (FPosition >= headerSize) {
        return 0;
    }
    // With FPosition 40, a 44-byte header and a 100-byte buffer, 4 bytes are copied and 96 are
    // left for file data.
    const auto count = std::min<std::size_t>(headerSize - FPosition, buffer.size());
    std::memcpy(buffer.data(), FHeader.data() + FPosition, count);
    FPosition += static_cast<std::uint32_t>(count);
    buffer = buffer.subspan(count);
    return static_cast<std::uint32_t>(count);
}

TRSoundHelper_PCM::TRSoundHelper_PCM(const SampleFieldRefs& record) : TRWaveSoundHelper(record) {
    // The header is built once, here, so the record's size and format fields must already be read.
    BuildHeader(FDataSize, FBitsPerSample);
}

bool TRSoundHelper_PCM::Seek(std::uint32_t Offset) {
    // Inside the header the file waits at the first data byte: offset 20 gives FBase, offset 50
    // gives FBase + 6.
    return MoveTo(Offset <= kHeaderSize ? std::int64_t{FBase}
                                        : std::int64_t{FBase} + Offset - kHeaderSize,
                  Offset);
}

std::uint32_t TRSoundHelper_PCM::Read(std::span<std::byte> Buffer) {
    const auto fromHeader = CopyHeader(kHeaderSize, Buffer);
    if (Buffer.empty()) {
        return fromHeader;
    }
    // LeftToRead keeps the read from running past this record's data into what follows it in the
    // file.
    const auto fromFile =
        ReadFile(Buffer.first(std::min<std::size_t>(Buffer.size(), LeftToRead())));
    FPosition += fromFile;
    return fromHeader + fromFile;
}

bool TRSoundHelper_OGG::Seek(std::uint32_t Offset) {
    return MoveTo(std::int64_t{FBase} + Offset, Offset);
}

std::uint32_t TRSoundHelper_OGG::Read(std::span<std::byte> Buffer) {
    const auto got = ReadFile(Buffer.first(std::min<std::size_t>(Buffer.size(), LeftToRead())));
    FPosition += got;
    return got;
}

bool TRSoundHelper_SS0::Seek(std::uint32_t Offset) {
    return MoveTo(std::int64_t{FBase} + Offset, Offset);
}

void FileCloseProc(void* user) {
    SourceOf(user).FFileHandle.reset();
}

std::uint64_t FileLenProc(void* user) {
    return SourceOf(user).GetLength();
}

std::uint32_t FileReadProc(void* buffer, std::uint32_t length, void* user) {
    return SourceOf(user).Read({static_cast<std::byte*>(buffer), length});
}

bool FileSeekProc(std::uint64_t offset, void* user) {
    return SourceOf(user).Seek(static_cast<std::uint32_t>(offset & 0xFFFFFFFFU));
}

const audio::FileProcs FileProcs = {FileCloseProc, FileLenProc, FileReadProc, FileSeekProc};

} // namespace vorlane

#pragma once

#include "audio/RecordFile.h"
#include "audio/output/AudioOutput.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vorlane {

using RecordFileHandle = std::unique_ptr<RecordFile>; // null = not open

// The fields of a sample record that its source works on. The source refers to
// them rather than copying them, so the record and its source always agree.
struct SampleFieldRefs {
    RecordFileHandle& FFileHandle;
    std::uint32_t& FPosition;
    const std::uint32_t& FDataSize;
    const std::uint32_t& FChannels;
    const std::uint32_t& FBitsPerSample;
    const std::uint32_t& FSampleRate;
};

// Presents a sample record's stored data to the audio output as a file (the
// record's virtual file), read through the file callbacks below. One source
// serves one stream, so it is used by one caller at a time.
class TRSoundHelper {
public:
    explicit TRSoundHelper(const SampleFieldRefs& record);
    TRSoundHelper(const TRSoundHelper&) = delete;
    TRSoundHelper& operator=(const TRSoundHelper&) = delete;
    virtual ~TRSoundHelper() = default;

    // Moves to Offset of the virtual file; false when the file is not open.
    virtual bool Seek(std::uint32_t Offset) = 0;
    // Delivers up to Buffer.size() bytes from FPosition; returns the count delivered.
    virtual std::uint32_t Read(std::span<std::byte> Buffer) = 0;
    // The length of the virtual file.
    virtual std::uint32_t GetLength() const = 0;

    RecordFileHandle& FFileHandle;
    std::uint32_t& FPosition;
    const std::uint32_t& FDataSize;
    std::uint32_t FBase = 0; // absolute archive offset of the first data byte

protected:
    // Reads stored bytes from the file's position; nothing when the file is closed.
    std::uint32_t ReadFile(std::span<std::byte> buffer);
    // Moves the file to `filePosition` and FPosition to `offset`; false when not open.
    bool MoveTo(std::int64_t filePosition, std::uint32_t offset);
    // What is left of the virtual file after FPosition.
    std::uint32_t LeftToRead() const;
};

// PCM and IMA records: a generated 44-byte RIFF/WAVE header in front of PCM data.
class TRWaveSoundHelper : public TRSoundHelper {
public:
    static constexpr std::uint32_t kHeaderSize = 44;

    explicit TRWaveSoundHelper(const SampleFieldRefs& record);

    // Fills the first 44 bytes of FHeader for `dataSize` bytes of 16- or 8-bit data.
    void BuildHeader(std::uint32_t dataSize, std::uint32_t bitsPerSample);

    const std::uint32_t& FChannels;
    const std::uint32_t& FBitsPerSample;
    const std::uint32_t& FSampleRate;
    // The wave header; the IMA source appends its uncompressed prefix (up to 40 bytes).
    std::array<std::byte, kHeaderSize + 40> FHeader{};

protected:
    // Copies from the first `headerSize` bytes of FHeader while FPosition lies in
    // them; advances FPosition, drops the copied part from `buffer`, returns the count.
    std::uint32_t CopyHeader(std::uint32_t headerSize, std::span<std::byte>& buffer);
};

class TRSoundHelper_PCM final : public TRWaveSoundHelper {
public:
    explicit TRSoundHelper_PCM(const SampleFieldRefs& record);

    bool Seek(std::uint32_t Offset) override;
    std::uint32_t Read(std::span<std::byte> Buffer) override;
    std::uint32_t GetLength() const override { return FDataSize + kHeaderSize; }
};

// Ogg Vorbis records: the stored bytes as they are.
class TRSoundHelper_OGG final : public TRSoundHelper {
public:
    using TRSoundHelper::TRSoundHelper;

    bool Seek(std::uint32_t Offset) override;
    std::uint32_t Read(std::span<std::byte> Buffer) override;
    std::uint32_t GetLength() const override { return FDataSize; }
};

// Encoding 2, whose content is unknown: it reports its length and seeks, but
// delivers no bytes, so the audio output never makes a stream of it.
class TRSoundHelper_SS0 final : public TRSoundHelper {
public:
    using TRSoundHelper::TRSoundHelper;

    bool Seek(std::uint32_t Offset) override;
    std::uint32_t Read(std::span<std::byte> /*Buffer*/) override { return 0; }
    std::uint32_t GetLength() const override { return FDataSize; }
};

// The file callbacks handed to the audio output, user value = the record's source.
void FileCloseProc(void* user);
std::uint64_t FileLenProc(void* user);
std::uint32_t FileReadProc(void* buffer, std::uint32_t length, void* user);
bool FileSeekProc(std::uint64_t offset, void* user);
extern const audio::FileProcs FileProcs; // close, length, read, seek

} // namespace vorlane

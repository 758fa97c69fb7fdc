#pragma once

#include "audio/SoundHelper.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorlane::test {

// A sample record's fields and an archive-like file that holds its data between
// filler bytes, for driving a source the way an opened record does.
struct SourceFixture {
    static constexpr std::uint32_t kLead = 100; // bytes before the data
    static constexpr std::byte kFiller{0xEE};

    // Stores `data` after kLead filler bytes and before `tail` more.
    void Store(std::span<const std::byte> data, std::size_t tail = 16) {
        std::vector<std::byte> file(kLead + data.size() + tail, kFiller);
        std::copy(data.begin(), data.end(), file.begin() + kLead);
        fileSize = file.size();
        path = folder.Write("sound.vlb", file);
        FDataSize = static_cast<std::uint32_t>(data.size());
    }

    // What an opened record does: its own handle, FBase at the data, FPosition 0.
    // The handle reads no further than `entrySize` bytes from the file's start
    // (default: the whole file).
    void Open(TRSoundHelper& source, std::int64_t entrySize = -1) {
        FFileHandle = std::make_unique<RecordFile>(
            path, 0, entrySize < 0 ? static_cast<std::int64_t>(fileSize) : entrySize);
        FFileHandle->Seek(kLead);
        source.FBase = kLead;
        FPosition = 0;
    }

    SampleFieldRefs Refs() {
        return {FFileHandle, FPosition, FDataSize, FChannels, FBitsPerSample, FSampleRate};
    }

    TempFolder folder;
    std::string path;
    std::size_t fileSize = 0;
    RecordFileHandle FFileHandle;
    std::uint32_t FPosition = 0;
    std::uint32_t FDataSize = 0;
    std::uint32_t FChannels = 1;
    std::uint32_t FBitsPerSample = 16;
    std::uint32_t FSampleRate = 22050;
};

// Reads the virtual file to its end in requests of `chunk` bytes.
inline std::vector<std::byte> ReadAll(TRSoundHelper& source, std::size_t chunk) {
    std::vector<std::byte> all;
    std::vector<std::byte> buffer(chunk);
    for (;;) {
        const auto got = source.Read(buffer);
        if (got == 0) {
            return all;
        }
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
}

inline std::uint32_t U32At(std::span<const std::byte> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= std::to_integer<std::uint32_t>(bytes[at + i]) << (8 * i);
    }
    return value;
}

inline std::uint16_t U16At(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[at]) |
                                      (std::to_integer<unsigned>(bytes[at + 1]) << 8U));
}

} // namespace vorlane::test

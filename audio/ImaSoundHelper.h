#pragma once

#include "audio/ImaAdpcm.h"
#include "audio/SoundHelper.h"

namespace vorlane {

// IMA ADPCM records: the wave header, the stored uncompressed prefix, then the
// code bytes decoded to 16-bit PCM as they are read.
//
// Stored data: 16 bytes not used; per channel a start predictor (i16) and step
// index (u8) at 16 and 20; the prefix (20 bytes a channel) at 28; code bytes
// from FSkip on, the high 4 bits first. A mono byte holds two samples, a stereo
// byte one frame (high 4 bits the first channel).
class TRSoundHelper_IMA final : public TRWaveSoundHelper {
public:
    explicit TRSoundHelper_IMA(const SampleFieldRefs& record);

    // Reads the start states and the prefix, the file standing at FBase; false when
    // the record cannot be decoded (short data, a step index above 88, a channel
    // count other than 1 and 2). The file is then at FBase + FSkip.
    bool ReadPreamble();

    bool Seek(std::uint32_t Offset) override;
    std::uint32_t Read(std::span<std::byte> Buffer) override;
    std::uint32_t GetLength() const override;

    std::int16_t DecodeNibble(std::size_t Channel, std::uint8_t Nibble) {
        return FChannelState[Channel].DecodeNibble(Nibble);
    }

    std::uint32_t FSkip;       // bytes before the first code byte: 48 mono, 68 stereo
    std::uint32_t FPrefixSize; // 20 a channel
    std::array<ImaChannel, 2> FChannelState;

private:
    std::uint32_t DataStart() const { return kHeaderSize + FPrefixSize; }
    std::uint32_t CodeBytes() const;
    // Reads and decodes up to `codes` code bytes from the file into `out` (4 bytes
    // each); returns the count decoded, fewer when the data ends.
    std::uint32_t DecodeFromFile(std::uint32_t codes, std::span<std::byte> out);
    void DecodeCodes(std::span<const std::byte> codes, std::span<std::byte> out);
    void SkipCodes(std::uint32_t codes);

    std::uint32_t FDecoded = 0; // code bytes decoded since the preamble
};

} // namespace vorlane

/*
 * Presents an IMA ADPCM record as a wave file of 16-bit PCM: header, stored prefix, then samples
 * decoded while they are read. ReadPreamble loads the start states and the prefix, after which
 * Read and Seek both go through DecodeFromFile. The file position, FChannelState and FDecoded
 * describe the same code byte and must move together. A forward Seek continues from that shared
 * state, so it needs a ReadPreamble that succeeded before it.
 */
#include "audio/ImaSoundHelper.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vorlane {
namespace {

constexpr std::uint32_t kPreambleSize = 28;
constexpr std::uint32_t kPrefixPerChannel = 20;
constexpr std::size_t kCodeChunk = 4096;

void PutSample(std::byte* at, std::int16_t sample) {
    const auto bits = static_cast<std::uint16_t>(sample);
    // The low byte goes first whatever the host's byte order, as wave data requires.
    at[0] = static_cast<std::byte>(bits & 0xFFU);
    at[1] = static_cast<std::byte>(bits >> 8U);
}

std::int16_t GetI16(const std::byte* at) {
    return static_cast<std::int16_t>(std::to_integer<std::uint16_t>(at[0]) |
                                     (std::to_integer<std::uint16_t>(at[1]) << 8U));
}

} // namespace

// The skip is 28 + 20 bytes a channel. Counts other than 1 take the stereo sizes here, and
// ReadPreamble later refuses those above 2 or equal to 0. Both sizes must be set before GetLength
// is called for the header.
TRSoundHelper_IMA::TRSoundHelper_IMA(const SampleFieldRefs& record)
    : TRWaveSoundHelper(record), FSkip(FChannels == 1 ? 48 : 68),
      FPrefixSize(FSkip - kPreambleSize) {
    // Decoded data is always 16-bit, whatever the record states.
    BuildHeader(GetLength() - kHeaderSize, 16);
}

std::uint32_t TRSoundHelper_IMA::CodeBytes() const {
    // Capped so that the virtual file's length fits 32 bits.
    constexpr auto kMost = (std::numeric_limits<std::uint32_t>::max() - kHeaderSize - 40) / 4;
    // Data no longer than FSkip gives 0 instead of wrapping around. The 40 in the cap is the
    // larger of the two prefixes.
    return FDataSize > FSkip ? std::min(FDataSize - FSkip, kMost) : 0;
}

std::uint32_t TRSoundHelper_IMA::GetLength() const {
    return DataStart() + 4 * CodeBytes();
}

bool TRSoundHelper_IMA::ReadPreamble() {
    if (FChannels != 1 && FChannels != 2) {
        return false;
    }
    std::array<std::byte, kPreambleSize + 2 * kPrefixPerChannel> preamble{};
    const auto stored = std::span(preamble).first(FSkip);
    if (ReadFile(stored) != stored.size()) {
        return false;
    }
    for (std::size_t channel = 0; channel < FChannels; ++channel) {
        const auto* start = preamble.data() + 16 + 4 * channel;
        const auto stepIndex = std::to_integer<std::uint8_t>(start[2]);
        // Reset uses the index without a check, so a value above 88 has to be stopped here.
        if (stepIndex > kImaMaxStepIndex) {
            return false;
        }
        FChannelState[channel].Reset(GetI16(start), stepIndex);
    }
    // The prefix is placed right behind the wave header, so that CopyHeader can deliver both as
    // one block of DataStart() bytes.
    std::memcpy(FHeader.data() + kHeaderSize, preamble.data() + kPreambleSize, FPrefixSize);
    FDecoded = 0;
    return true;
}

bool TRSoundHelper_IMA::Seek(std::uint32_t Offset) {
    if (!FFileHandle) {
        return false;
    }
    // The decoder state must match the code byte the file stands at, so a seek
    // backwards restarts from the preamble and a seek forwards decodes the gap.
    const auto target = Offset <= DataStart() ? 0 : (Offset - DataStart()) / 4;
    // One code byte stands for 4 output bytes. For an offset 400 bytes past DataStart() the target
    // is 100: with 60 codes decoded, 40 more are skipped; with 150 decoded, the preamble is read
    // again and 100 are skipped.
    if (Offset <= DataStart() || target < FDecoded) {
        FFileHandle->Seek(FBase);
        if (!ReadPreamble()) {
            return false;
        }
    }
    SkipCodes(target - FDecoded);
    FPosition = Offset;
    return true;
}

std::uint32_t TRSoundHelper_IMA::Read(std::span<std::byte> Buffer) {
    const auto fromHeader = CopyHeader(DataStart(), Buffer);
    const auto wanted = static_cast<std::uint32_t>(
        std::min<std::size_t>(Buffer.size(), std::numeric_limits<std::uint32_t>::max()));
    // Output comes in whole code bytes. With 10 bytes wanted and enough left, 2 codes give 8
    // bytes; the other 2 are zeroed below and not counted in the result.
    const auto codes = std::min(wanted & ~1U, LeftToRead() & ~1U) / 4;
    const auto decoded = DecodeFromFile(codes, Buffer);
    FPosition += 4 * decoded;
    // Whatever of the request was not filled is zeroed.
    std::fill(Buffer.subspan(4 * std::size_t{decoded}).begin(), Buffer.end(), std::byte{0});
    return fromHeader + 4 * decoded;
}

std::uint32_t TRSoundHelper_IMA::DecodeFromFile(std::uint32_t codes, std::span<std::byte> out) {
    std::array<std::byte, kCodeChunk> chunk{};
    std::uint32_t done = 0;
    while (done < codes) {
        const auto wanted = std::min<std::size_t>(codes - done, chunk.size());
        const auto got = ReadFile(std::span(chunk).first(wanted));
        DecodeCodes(std::span(chunk).first(got), out.subspan(4 * std::size_t{done}));
        done += got;
        // Counted by what was really read, so FDecoded stays true to the decoder state when the
        // file ends early.
        FDecoded += got;
        if (got < wanted) {
            break;
        }
    }
    return done;
}

void TRSoundHelper_IMA::DecodeCodes(std::span<const std::byte> codes, std::span<std::byte> out) {
    // The states are copied to locals so that they stay in registers.
    auto* at = out.data();
    if (FChannels == 2) {
        auto first = FChannelState[0];
        auto second = FChannelState[1];
        for (const auto code : codes) {
            const auto value = std::to_integer<std::uint8_t>(code);
            // Byte 0x7F gives code 7 to the first channel and code 15 to the second; in mono the
            // same two codes follow each other in one channel.
            PutSample(at, first.DecodeNibble(static_cast<std::uint8_t>(value >> 4U)));
            PutSample(at + 2, second.DecodeNibble(static_cast<std::uint8_t>(value & 15U)));
            at += 4;
        }
        FChannelState = {first, second};
        return;
    }
    // Mono: both codes of a byte are successive samples of the one channel.
    auto only = FChannelState[0];
    for (const auto code : codes) {
        const auto value = std::to_integer<std::uint8_t>(code);
        PutSample(at, only.DecodeNibble(static_cast<std::uint8_t>(value >> 4U)));
        PutSample(at + 2, only.DecodeNibble(static_cast<std::uint8_t>(value & 15U)));
        at += 4;
    }
    FChannelState[0] = only;
}

// Codes cannot be jumped over, because the state at a code depends on those before it; they are
// decoded into a scratch buffer that is thrown away.
void TRSoundHelper_IMA::SkipCodes(std::uint32_t codes) {
    std::array<std::byte, 4 * kCodeChunk> scratch{};
    while (codes > 0) {
        const auto wanted = std::min<std::uint32_t>(codes, kCodeChunk);
        if (DecodeFromFile(wanted, scratch) < wanted) {
            return;
        }
        codes -= wanted;
    }
}

} // namespace vorlane

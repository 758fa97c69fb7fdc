#pragma once

#include "audio/output/AudioOutput.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlane {

// The source of a silence record: zero bytes for a 16-bit mono stream that the
// audio output pulls, for a set length, then the end. Re-armed each time the
// record is played again, possibly while a fading-out pass is still pulled, hence
// the atomics.
class TRSilentHelper {
public:
    // FTotal := the stream's byte count for Seconds; starts over.
    void SetDuration(double Seconds, audio::Handle Channel);
    // Zeroes what is left up to Buffer.size(); returns the count, plus
    // kStreamProcEnd when less than asked for was left.
    std::uint32_t Fill(std::span<std::byte> Buffer);

    std::atomic<std::uint32_t> FTotal{0};
    std::atomic<std::uint32_t> FWritten{0};
    audio::Handle FChannel = 0;
};

// The stream callback of silence streams, user value = the TRSilentHelper.
std::uint32_t SilenceStreamProc(audio::Handle channel, void* buffer, std::uint32_t length,
                                void* user);

} // namespace vorlane

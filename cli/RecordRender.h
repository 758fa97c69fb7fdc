#pragma once

#include "audio/output/AudioOutput.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace vorlane {
class TRBankItem;
}

namespace vorlane::cli {

// The offline engine for the length of one command.
class OfflineEngine {
public:
    OfflineEngine();
    ~OfflineEngine();
    OfflineEngine(const OfflineEngine&) = delete;
    OfflineEngine& operator=(const OfflineEngine&) = delete;
};

// Makes a sample or silence record's channel ready to play from its start; 0
// when it cannot play. std::runtime_error for an item of another kind.
audio::Handle PrepareRecord(TRBankItem& item, std::size_t index);

// Plays the channel on the offline engine until its end and hands the record's
// frames (44.1 kHz stereo 16-bit), from its first to its last, to write, block
// by block; returns their count (the engine frames from its start to its end).
std::uint64_t RenderRecord(audio::Handle channel,
                           const std::function<void(std::span<const std::int16_t>)>& write);

} // namespace vorlane::cli

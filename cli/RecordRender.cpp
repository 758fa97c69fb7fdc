#include "cli/RecordRender.h"

#include "audio/SoundInfos.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace vorlane::cli {
namespace {

struct End {
    bool reached = false;
    std::uint64_t frame = 0;
};

void MarkEnd(audio::Handle /*sync*/, audio::Handle /*channel*/, std::uint32_t /*data*/,
             void* user) {
    *static_cast<End*>(user) = {true, audio::EngineTime()};
}

} // namespace

OfflineEngine::OfflineEngine() {
    if (!audio::Init(audio::kDeviceOffline, audio::kOutputRate, 0)) {
        throw std::runtime_error("cannot start the offline audio engine (error " +
                                 std::to_string(audio::ErrorGetCode()) + ")");
    }
}

OfflineEngine::~OfflineEngine() {
    audio::Free();
}

audio::Handle PrepareRecord(TRBankItem& item, std::size_t index) {
    if (auto* sample = dynamic_cast<TRSoundInfos*>(&item)) {
        sample->OpenStream();
        return sample->FChannel;
    }
    if (auto* silence = dynamic_cast<TRSoundInfosNULL*>(&item)) {
        silence->RestartSilence();
        return silence->FChannel;
    }
    throw std::runtime_error("item " + std::to_string(index) +
                             " is not a sample or silence record");
}

std::uint64_t RenderRecord(audio::Handle channel,
                           const std::function<void(std::span<const std::int16_t>)>& write) {
    End end;
    const auto start = audio::EngineTime();
    const auto sync = audio::ChannelSetSync(channel, audio::kSyncEnd, 0, MarkEnd, &end);
    if (sync == 0 || !audio::ChannelPlay(channel, true)) {
        throw std::runtime_error("the record's stream cannot be played (error " +
                                 std::to_string(audio::ErrorGetCode()) + ")");
    }
    // A resampled record sounds late by its look-ahead, its last frames after its
    // end: the file takes the frames from its first to its last, without the
    // silence before them, so that the next record starts on none of its tail.
    const auto late = audio::ChannelLateness(channel);
    std::array<std::int16_t, std::size_t{2} * 4096> block{};
    std::uint64_t rendered = 0;
    std::uint64_t written = 0;
    while (!end.reached || written < end.frame - start) {
        audio::RenderOffline(block);
        const auto blockEnd = rendered + block.size() / 2;
        const auto wanted = end.reached ? late + end.frame - start : blockEnd;
        const auto first = std::clamp(late, rendered, blockEnd);
        const auto last = std::clamp(wanted, first, blockEnd);
        write(std::span(block).subspan(2 * (first - rendered), 2 * (last - first)));
        written += last - first;
        rendered = blockEnd;
    }
    // The sync points at this frame's End: it must not outlive it.
    audio::ChannelRemoveSync(channel, sync);
    return written;
}

} // namespace vorlane::cli

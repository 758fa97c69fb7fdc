#include "player/OfflineRender.h"

#include "audio/output/AudioOutput.h"
#include "player/Transport.h"

#include <algorithm>
#include <array>

namespace vorlane {

OfflineResult RenderTake(Transport& Transport, std::uint64_t CapFrames,
                         const std::function<void()>& RunMainThread, const OfflineSink& Sink) {
    OfflineResult result;
    const auto take = Transport.Trace();
    std::array<std::int16_t, 2 * kOfflineBlockFrames> block{};
    while (Transport.Playing() && Transport.Trace() == take) {
        const std::uint64_t at = Transport.Position();
        if (at >= CapFrames) {
            result.end = OfflineResult::End::Cut;
            return result;
        }
        // Blocks keep to the take's own grid (after a seek too), so that the
        // limiter, which looks ahead within a block, acts as it does in the
        // uninterrupted take.
        const auto frames =
            std::min<std::uint64_t>(kOfflineBlockFrames - at % kOfflineBlockFrames, CapFrames - at);
        const auto samples = std::span(block).first(2 * frames);
        if (!audio::RenderOffline(samples)) {
            result.end = OfflineResult::End::Failed;
            return result;
        }
        result.frames += frames;
        Sink(samples);
        RunMainThread();
    }
    result.end = Transport.Playing() ? OfflineResult::End::Next : OfflineResult::End::Ended;
    return result;
}

} // namespace vorlane

/*
 * Produces silence on demand, counting the zero bytes handed out against a total worked out from a
 * duration.
 */
#include "audio/SilentHelper.h"

#include <algorithm>

namespace vorlane {

void TRSilentHelper::SetDuration(double Seconds, audio::Handle Channel) {
    FChannel = Channel;
    FWritten = 0;
    FTotal =
        static_cast<std::uint32_t>(audio::ChannelSeconds2Bytes(Channel, Seconds) & 0xFFFFFFFFU);
}

std::uint32_t TRSilentHelper::Fill(std::span<std::byte> Buffer) {
    const auto count = static_cast<std::uint32_t>(Buffer.size());
    const auto written = FWritten.load();
    const auto total = FTotal.load();
    const auto left = total > written ? total - written : 0;
    const auto given = std::min(count, left);
    std::fill_n(Buffer.begin(), given, std::byte{0});
    FWritten = written + given;
    // With 100 bytes left and 256 asked for, 100 is returned with the end flag added. When exactly
    // the rest is asked for, the end follows on the next request.
    return given < count ? given + audio::kStreamProcEnd : given;
}

std::uint32_t SilenceStreamProc(audio::Handle /*channel*/, void* buffer, std::uint32_t length,
                                void* user) {
    return static_cast<TRSilentHelper*>(user)->Fill({static_cast<std::byte*>(buffer), length});
}

} // namespace vorlane

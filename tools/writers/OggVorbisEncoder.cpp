/*
 * Feeds float samples to an Ogg Vorbis stream in chunks and gathers the pages it hands back into
 * one vector.
 */
#include "tools/writers/OggVorbisEncoder.h"

#include "export/OggVorbisStream.h"

#include <algorithm>

namespace vorlane::tools {
namespace {

constexpr std::uint32_t kSerialNumber = 0x564C5231; // fixed, so the bytes repeat
constexpr std::size_t kChunkFrames = 1024;

} // namespace

std::vector<std::byte> EncodeOggVorbis(std::span<const float> interleaved, int channels,
                                       std::uint32_t rate, float quality) {
    std::vector<std::byte> bytes;
    OggVorbisStream stream(channels, rate, quality, kSerialNumber, {},
                           [&bytes](std::span<const std::byte> page) {
                               bytes.insert(bytes.end(), page.begin(), page.end());
                           });
    // Counted in samples, so a chunk holds whole frames: 2048 floats for stereo. The last chunk
    // may be shorter.
    const auto chunk = kChunkFrames * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < interleaved.size(); at += chunk) {
        stream.Write(interleaved.subspan(at, std::min(chunk, interleaved.size() - at)));
    }
    // Must come before the return, since finishing the stream can still deliver pages to the
    // callback.
    stream.Finish();
    return bytes;
}

} // namespace vorlane::tools

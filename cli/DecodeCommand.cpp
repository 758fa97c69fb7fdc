/*
 * Renders one item of a bank to a WAV file through the offline engine. RunDecode checks the
 * arguments, then opens the engine, the archive and the bank in that order, and prepares the
 * chosen record as a channel. Render pulls that channel's samples into the writer block by block
 * and returns the frame count, which is printed along with the length in seconds.
 */
#include "audio/output/AudioOutput.h"
#include "audio/output/WavFileWriter.h"
#include "cli/Command.h"
#include "cli/OpenArchive.h"
#include "cli/OpenBank.h"
#include "cli/RecordRender.h"

#include <charconv>
#include <ostream>
#include <stdexcept>

namespace vorlane::cli {
namespace {

std::size_t ParseIndex(const std::string& text) {
    std::size_t index = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, index);
    // Both tests are needed: "12x" parses as 12 but stops before the end, while empty text, "-1"
    // or a number too large sets the error.
    if (error != std::errc{} || stop != end) {
        throw UsageError("INDEX must be an item number, not '" + text + "'");
    }
    return index;
}

// Renders until the channel's end and writes exactly the frames it played.
std::uint64_t Render(audio::Handle channel, const std::string& path) {
    audio::WavFileWriter wav(path);
    const auto frames = RenderRecord(
        channel, [&wav](std::span<const std::int16_t> samples) { wav.Write(samples); });
    // Finish comes after the last block, once the whole length is known.
    wav.Finish();
    return frames;
}

int RunDecode(Invocation& call) {
    if (call.args.size() != 4) {
        throw UsageError("expected ARCHIVE, BANK, INDEX and OUT.wav");
    }
    const auto index = ParseIndex(call.args[2]);
    const OfflineEngine engine; // before the bank, whose records' streams it outlives
    const auto archive = OpenArchive(call.args[0], call, "decode");
    const auto bank = OpenBank(*archive, call.args[1]);
    // A slot within range can still be null, so the range test comes first and both cases give the
    // same message.
    if (index >= bank->FItems.size() || !bank->FItems[index]) {
        throw std::runtime_error("the bank has no item " + std::to_string(index) + " (it has " +
                                 std::to_string(bank->FItems.size()) + ")");
    }
    const auto channel = PrepareRecord(*bank->FItems[index], index);
    if (channel == 0) {
        throw std::runtime_error("item " + std::to_string(index) +
                                 " cannot be played: no data, an unknown encoding, or data "
                                 "that is damaged or missing from the archive");
    }
    const auto frames = Render(channel, call.args[3]);
    // The cast keeps the fraction: at 44100 frames a second, 66150 frames print as 1.5 s.
    call.out << call.args[3] << ": " << frames << " frames, "
             << static_cast<double>(frames) / audio::kOutputRate << " s\n";
    return 0;
}

const CommandRegistration registration{{
    .name = "decode",
    .usage = "decode ARCHIVE BANK INDEX OUT.wav",
    .summary = "renders one sample or silence record of a bank to a 16-bit 44.1 kHz stereo WAV "
               "file",
    .run = RunDecode,
}};

} // namespace
} // namespace vorlane::cli

#include "audio/SoundInfos.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/WavFileWriter.h"
#include "cli/Command.h"
#include "cli/OpenArchive.h"
#include "cli/OpenBank.h"

#include <array>
#include <charconv>
#include <ostream>
#include <stdexcept>

namespace vorlane::cli {
namespace {

// The offline engine for the length of one command.
class OfflineEngine {
public:
    OfflineEngine() {
        if (!audio::Init(audio::kDeviceOffline, audio::kOutputRate, 0)) {
            throw std::runtime_error("cannot start the offline audio engine (error " +
                                     std::to_string(audio::ErrorGetCode()) + ")");
        }
    }
    ~OfflineEngine() { audio::Free(); }
    OfflineEngine(const OfflineEngine&) = delete;
    OfflineEngine& operator=(const OfflineEngine&) = delete;
};

std::size_t ParseIndex(const std::string& text) {
    std::size_t index = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, index);
    if (error != std::errc{} || stop != end) {
        throw UsageError("INDEX must be an item number, not '" + text + "'");
    }
    return index;
}

// Makes the record's channel ready to play from its start; 0 when it cannot play.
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

struct End {
    bool reached = false;
    std::uint64_t frame = 0;
};

void MarkEnd(audio::Handle /*sync*/, audio::Handle /*channel*/, std::uint32_t /*data*/,
             void* user) {
    *static_cast<End*>(user) = {true, audio::EngineTime()};
}

// Renders until the channel's end and writes exactly the frames it played.
std::uint64_t Render(audio::Handle channel, const std::string& path) {
    End end;
    const auto start = audio::EngineTime();
    if (audio::ChannelSetSync(channel, audio::kSyncEnd, 0, MarkEnd, &end) == 0 ||
        !audio::ChannelPlay(channel, true)) {
        throw std::runtime_error("the record's stream cannot be played (error " +
                                 std::to_string(audio::ErrorGetCode()) + ")");
    }
    audio::WavFileWriter wav(path);
    std::array<std::int16_t, std::size_t{2} * 4096> block{};
    std::uint64_t written = 0;
    while (!end.reached) {
        audio::RenderOffline(block);
        const auto frames = end.reached ? end.frame - start - written : block.size() / 2;
        wav.Write(std::span(block).first(2 * frames));
        written += frames;
    }
    wav.Finish();
    return written;
}

int RunDecode(Invocation& call) {
    if (call.args.size() != 4) {
        throw UsageError("expected ARCHIVE, BANK, INDEX and OUT.wav");
    }
    const auto index = ParseIndex(call.args[2]);
    const OfflineEngine engine; // before the bank, whose records' streams it outlives
    const auto archive = OpenArchive(call.args[0], call, "decode");
    const auto bank = OpenBank(*archive, call.args[1]);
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

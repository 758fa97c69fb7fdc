// Sample sources through the audio layer: a bank's sample and silence records
// (PCM, IMA ADPCM, Ogg Vorbis, stream files) opened and decoded by the offline
// engine, as a sound plays them.
#include "archive/BufferedStream.h"
#include "archive/FormatError.h"
#include "archive/VlbFile.h"
#include "audio/SoundGroupFile.h"
#include "audio/SoundInfos.h"
#include "audio/output/AudioOutput.h"
#include "fuzz/FuzzSupport.h"
#include "tools/writers/ArchiveWriter.h"

#include <array>
#include <memory>

namespace {

// A second of output for all records of one input together.
constexpr std::size_t kFrameBudget = 44100;
constexpr std::size_t kBlockFrames = 1024;

void MarkEnded(vorlane::audio::Handle /*sync*/, vorlane::audio::Handle /*channel*/,
               std::uint32_t /*data*/, void* user) {
    *static_cast<bool*>(user) = true;
}

// Plays the channel until it ends or the budget is spent; returns the frames rendered.
std::size_t RenderUntilEnd(vorlane::audio::Handle channel, std::size_t budget) {
    namespace audio = vorlane::audio;
    bool ended = false;
    if (channel == 0 ||
        audio::ChannelSetSync(channel, audio::kSyncEnd, 0, MarkEnded, &ended) == 0 ||
        !audio::ChannelPlay(channel, true)) {
        return 0;
    }
    std::array<std::int16_t, 2 * kBlockFrames> block{};
    std::size_t rendered = 0;
    while (!ended && rendered < budget) {
        audio::RenderOffline(block);
        rendered += kBlockFrames;
    }
    audio::ChannelStop(channel);
    return rendered;
}

std::size_t Decode(vorlane::TRBankItem& item, std::size_t budget) {
    if (auto* sample = dynamic_cast<vorlane::TRSoundInfos*>(&item)) {
        sample->OpenStream();
        const auto rendered = RenderUntilEnd(sample->FChannel, budget);
        sample->CloseStream();
        return rendered;
    }
    if (auto* silence = dynamic_cast<vorlane::TRSoundInfosNULL*>(&item)) {
        silence->RestartSilence();
        return RenderUntilEnd(silence->FChannel, budget);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace audio = vorlane::audio;
    const auto bytes = vorlane::fuzz::Bytes(data, size);
    vorlane::tools::ArchiveWriter files;
    files.AddFile("data/fuzz.sb0", {bytes.begin(), bytes.end()});
    const auto path = vorlane::fuzz::Scratch().Write("sound.vlb", files.Build());

    if (!audio::Init(audio::kDeviceOffline, audio::kOutputRate, 0)) {
        return 0;
    }
    {
        vorlane::TVLBFile archive;
        archive.Open(path, "/sound", false);
        const auto* entry = archive.FindItem("/sound/data/fuzz.sb0");
        auto bank = std::make_unique<vorlane::TRSoundGroupFile>(archive, nullptr);
        bank->FEntry = entry;
        try {
            auto window = vorlane::OpenItemStream(*entry);
            vorlane::BufferedStream stream(window);
            bank->LoadFromStream(stream);
            std::size_t budget = kFrameBudget;
            for (const auto& item : bank->FItems) {
                if (item && budget > 0) {
                    budget -= std::min(budget, Decode(*item, budget));
                }
            }
        } catch (const vorlane::FormatError&) {
        }
    }
    audio::Free();
    return 0;
}

/*
 * Renders each track several times in this process: first the full mix, then once per family with
 * only that family soloed, and writes the results as separate files in a folder per track. The
 * samples stay in memory until the track's last render, because the common length depends on all
 * of them. The gain and the loudness tags come from the mix alone and go to every part. The family
 * mix is state shared with the player, so it is cleared before a mix renders and again on leaving.
 */
#include "export/StemExport.h"

#include "export/GainTags.h"
#include "export/Loudness.h"
#include "export/PendingFile.h"
#include "player/TrackMixNames.h"
#include "sound/FamilyMix.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// Leaves the family mix as it found no one: cleared.
class ClearedMix {
public:
    ClearedMix() { FamilyMix::Clear(); }
    // Runs on a throw too, so a cancel during a soloed render leaves no family soloed.
    ~ClearedMix() { FamilyMix::Clear(); }
    ClearedMix(const ClearedMix&) = delete;
    ClearedMix& operator=(const ClearedMix&) = delete;
};

// Frames up to the last one that is not digital silence.
std::size_t SoundingFrames(const std::vector<std::int16_t>& pcm) {
    // Samples are interleaved left and right, and one nonzero side keeps a frame: {5, 0, 0, 7, 0,
    // 0} gives 2. All silence gives 0.
    auto frames = pcm.size() / 2;
    while (frames > 0 && pcm[2 * frames - 1] == 0 && pcm[2 * frames - 2] == 0) {
        --frames;
    }
    return frames;
}

struct Part {
    std::string file; // without the extension
    std::string title;
    std::vector<std::int16_t> pcm;
};

} // namespace

// settings_ must be declared before exporter_ in the class: members initialise in declaration
// order, and the exporter moves Settings away.
StemExporter::StemExporter(TSoundPlayer& Player, MainThreadQueue& MainThread,
                           ExportSettings Settings)
    : player_(Player), settings_(Settings), exporter_(Player, MainThread, std::move(Settings)) {}

std::vector<ExportedTrack> StemExporter::Run(std::span<const ExportTrack> Tracks,
                                             ExportObserver& Observer) {
    const ClearedMix cleared;
    std::vector<ExportedTrack> exported;
    for (std::size_t i = 0; i < Tracks.size(); ++i) {
        const auto& track = Tracks[i];
        const auto folderName =
            fs::path(ExportFileName(i + 1, Tracks.size(), track.name, settings_.format)).stem();
        bool cut = false;
        // Called from inside each render, so the throw ends it mid-track. The frame count starts
        // again with each part.
        const auto step = [&](std::uint64_t frames) {
            if (Observer.Cancelled()) {
                throw ExportCancelled();
            }
            Observer.Rendering(i, Tracks.size(), frames);
        };
        std::vector<Part> parts;
        // The mix must stay first: parts.front() is measured below, and files.front() is the file
        // reported for the track.
        parts.push_back(
            {folderName.string(), track.name, exporter_.RenderSamples(track, cut, step)});
        for (const auto& family : TrackMixNames(player_, track.id)) {
            // Without this the previous family would still be soloed beside the next.
            FamilyMix::Clear();
            FamilyMix::SetSoloed(family, true);
            bool ignored = false;
            parts.push_back({SafeFileName(family), track.name + " (" + family + ")",
                             exporter_.RenderSamples(track, ignored, step)});
        }
        FamilyMix::Clear();

        // One length for all: up to the last frame any of them sounds.
        std::size_t frames = 0;
        for (const auto& part : parts) {
            frames = std::max(frames, SoundingFrames(part.pcm));
        }
        // Cuts or pads with silence, so the parts stay aligned: sounding lengths of 1000, 1500 and
        // 1200 frames all become 1500.
        for (auto& part : parts) {
            part.pcm.resize(2 * frames);
        }

        Observer.Encoding(i, Tracks.size());
        LoudnessMeter meter(LoudnessMeter::Peak::True);
        meter.Add(parts.front().pcm);
        const double loudness = meter.Integrated();
        double gain = 0;
        if (settings_.normalize && std::isfinite(loudness)) {
            // With a target of -16, a mix at -20 LUFS asks for 4 dB; if its true peak is at -3 dB
            // and the ceiling at -1, it gets 2. A silent mix has no finite loudness and keeps 0.
            gain = settings_.targetLufs - loudness;
            if (meter.TruePeak() > 0) {
                gain = std::min(gain, kPeakCeiling - DecibelsOf(meter.TruePeak()));
            }
        }
        const double scale = GainOf(gain);
        AudioTags shared{{"ARTIST", settings_.artist},
                         {"ALBUMARTIST", settings_.artist},
                         {"TRACKNUMBER", std::to_string(i + 1)},
                         {"TRACKTOTAL", std::to_string(Tracks.size())},
                         {"ALBUM", settings_.album},
                         {"GENRE", "Soundtrack"}};
        if (!settings_.date.empty()) {
            shared.emplace_back("DATE", settings_.date);
        }
        if (settings_.format == AudioFormat::Opus) {
            AddR128Gain(shared, "TRACK", loudness + gain, 0);
        } else {
            AddReplayGain(shared, "TRACK", loudness + gain, meter.TruePeak() * scale);
        }

        const auto folder = fs::path(settings_.folder) / folderName;
        fs::create_directories(folder);
        // Nothing is committed until every part is encoded; a throw before that destroys these and
        // removes their temporary files.
        std::vector<PendingFile> files;
        std::vector<float> block;
        for (const auto& part : parts) {
            if (Observer.Cancelled()) {
                throw ExportCancelled();
            }
            auto& file = files.emplace_back(
                folder / (part.file + "." + std::string(ExtensionOf(settings_.format))));
            auto tags = shared;
            tags.insert(tags.begin(), {"TITLE", part.title});
            auto options = settings_.file;
            // The size less one is this part's index, so the mix keeps the configured serial and
            // each later part gets the next.
            options.serial += static_cast<std::uint32_t>(files.size() - 1);
            options.cover = settings_.cover ? &*settings_.cover : nullptr;
            const auto writer =
                OpenAudioFile(settings_.format, file.Path().string(), tags, options);
            block.resize(part.pcm.size());
            std::ranges::transform(part.pcm, block.begin(), [scale](std::int16_t sample) {
                return static_cast<float>(sample * scale / 32768.0);
            });
            writer->Write(block);
            writer->Finish();
        }
        for (auto& file : files) {
            file.Commit();
        }
        exported.push_back(
            {track.name, files.front().Final().string(), frames, loudness + gain, cut});
    }
    return exported;
}

} // namespace vorlane

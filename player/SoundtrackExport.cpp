#include "player/SoundtrackExport.h"

#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "player/Loudness.h"
#include "player/OutputFile.h"
#include "player/PendingFile.h"
#include "player/SoundPlayer.h"
#include "player/TrackCycles.h"
#include "sound/AutoAdvance.h"
#include "sound/MainThread.h"
#include "sound/TrackEnded.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace vorlane {
namespace {

constexpr std::size_t kBlockFrames = 1024;
// A track that never ends is cut here (an hour of audio).
constexpr double kSafetySeconds = 3600;
// After a stop, sounds fade out; their tails are rendered away (at most this
// long) so that they do not open the next track.
constexpr double kDrainSeconds = 30;
constexpr double kReplayGainReference = -18; // LUFS
constexpr double kPeakCeiling = -1;          // dBTP, for --normalize
constexpr double kOpusReference = -23;       // LUFS, R128_*_GAIN of Opus files
// Frames held back from the file while the cycles may end (and a fade start) in them.
constexpr std::uint64_t kFadeHoldFrames = 44100;

std::uint64_t FramesOf(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * audio::kOutputRate));
}

std::string Printed(const char* format, double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

// Auto advance as the length rule needs, off again afterwards.
class AutoAdvanceSetting {
public:
    explicit AutoAdvanceSetting(bool on) { AutoAdvance = on; }
    ~AutoAdvanceSetting() { AutoAdvance = false; }
    AutoAdvanceSetting(const AutoAdvanceSetting&) = delete;
    AutoAdvanceSetting& operator=(const AutoAdvanceSetting&) = delete;
};

// Linear fade to silence over [from, from + length), then nothing.
void FadeOut(std::vector<std::int16_t>& pcm, std::uint64_t from, std::uint64_t length) {
    const auto end = std::min<std::uint64_t>(pcm.size() / 2, from + length);
    pcm.resize(2 * end);
    for (auto frame = from; frame < end; ++frame) {
        const double gain = 1 - static_cast<double>(frame - from) / static_cast<double>(length);
        for (std::size_t side = 0; side < 2; ++side) {
            auto& sample = pcm[2 * frame + side];
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        }
    }
}

// The block after an end still plays on; its digital silence is no part of the track.
void TrimSilence(std::vector<std::int16_t>& pcm) {
    auto frames = pcm.size() / 2;
    while (frames > 0 && pcm[2 * frames - 1] == 0 && pcm[2 * frames - 2] == 0) {
        --frames;
    }
    pcm.resize(2 * frames);
}

// Calls each with the samples of a raw 16-bit stereo file, scaled, block by block.
template <typename Each>
void ForEachBlock(const std::filesystem::path& path, double scale, ExportObserver& observer,
                  Each each) {
    std::ifstream in(path, std::ios::binary);
    std::array<std::int16_t, 2 * kBlockFrames * 16> samples{};
    std::vector<float> block(samples.size());
    while (in) {
        if (observer.Cancelled()) {
            throw ExportCancelled();
        }
        in.read(reinterpret_cast<char*>(samples.data()), sizeof samples);
        const auto count = static_cast<std::size_t>(in.gcount()) / sizeof(std::int16_t);
        for (std::size_t i = 0; i < count; ++i) {
            block[i] = static_cast<float>(samples[i] * scale / 32768.0);
        }
        if (count > 0) {
            each(std::span<const float>(block).first(count));
        }
    }
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The hidden names this exporter writes under: ".trackN.pcm.part" and
// ".NN - Name.EXT.part" for any of the formats.
bool IsExportTemporary(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(".part")) {
        return false;
    }
    name = name.substr(1, name.size() - 6);
    if (name.starts_with("track") && name.ends_with(".pcm")) {
        return AllDigits(name.substr(5, name.size() - 9));
    }
    const auto dash = name.find(" - ");
    const auto dot = name.rfind('.');
    if (dash == std::string_view::npos || dot == std::string_view::npos || dot < dash ||
        !AllDigits(name.substr(0, dash))) {
        return false;
    }
    return std::ranges::any_of(
        std::array{AudioFormat::Flac, AudioFormat::Opus, AudioFormat::Ogg, AudioFormat::Wav},
        [extension = name.substr(dot + 1)](AudioFormat format) {
            return ExtensionOf(format) == extension;
        });
}

// What a killed export left in the folder: nothing would remove it otherwise.
void RemoveStaleTemporaries(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.is_symlink() &&
            IsExportTemporary(entry.path().filename().string())) {
            std::filesystem::remove(entry.path());
        }
    }
}

void AddReplayGain(AudioTags& tags, std::string_view kind, double loudness, double peak,
                   AudioFormat format) {
    if (!std::isfinite(loudness)) {
        return; // silent or too short to measure
    }
    const std::string prefix = "REPLAYGAIN_" + std::string(kind);
    tags.emplace_back(prefix + "_GAIN", Printed("%+.2f dB", kReplayGainReference - loudness));
    tags.emplace_back(prefix + "_PEAK", Printed("%.6f", peak));
    if (format == AudioFormat::Opus) {
        // Opus players read their own tags: Q7.8 decibels relative to -23 LUFS.
        tags.emplace_back("R128_" + std::string(kind) + "_GAIN",
                          Printed("%.0f", std::round(256 * (kOpusReference - loudness))));
    }
}

} // namespace

// A track's samples on their way to its temporary file, measured and written as
// they are rendered (so that a write error shows at once and an hour of audio
// is not held in memory), except for a tail that may still change: digital
// silence at the end is dropped, and a fade reworks what follows its start.
class SoundtrackExporter::TrackSpool {
public:
    TrackSpool(const std::filesystem::path& path, LoudnessMeter& meter)
        : file_(path.string()), meter_(meter) {}

    void Add(std::span<const std::int16_t> block) {
        const auto before = Frames();
        tail_.insert(tail_.end(), block.begin(), block.end());
        for (auto frame = Frames(); frame > before; --frame) {
            const auto at = 2 * (frame - 1 - written_);
            if (tail_[at] != 0 || tail_[at + 1] != 0) {
                audibleEnd_ = frame;
                break;
            }
        }
    }
    std::uint64_t Frames() const { return written_ + tail_.size() / 2; }
    // Writes out what lies before frame Limit, once there is enough of it.
    void Settle(std::uint64_t Limit) {
        const auto end = std::min(Limit, audibleEnd_);
        if (end >= written_ + kSettleFrames) {
            WriteUpTo(end);
        }
    }
    void FadeOut(std::uint64_t From, std::uint64_t Length) {
        vorlane::FadeOut(tail_, From - written_, Length);
    }
    // Writes the rest, without its trailing silence; returns the track's frames.
    std::uint64_t Finish() {
        TrimSilence(tail_);
        WriteUpTo(Frames());
        file_.Close();
        return written_;
    }

private:
    static constexpr std::uint64_t kSettleFrames = 16 * kBlockFrames;

    void WriteUpTo(std::uint64_t end) {
        const auto samples = static_cast<std::ptrdiff_t>(2 * (end - written_));
        const std::span<const std::int16_t> settled(tail_.data(),
                                                    static_cast<std::size_t>(samples));
        meter_.Add(settled);
        file_.Write(settled.data(), settled.size_bytes());
        tail_.erase(tail_.begin(), tail_.begin() + samples);
        written_ = end;
    }

    OutputFile file_;
    LoudnessMeter& meter_;
    std::vector<std::int16_t> tail_; // from frame written_ on
    std::uint64_t written_ = 0;
    std::uint64_t audibleEnd_ = 0; // one past the last frame that is not digital silence
};

struct SoundtrackExporter::Rendered {
    PendingFile pcm;
    std::uint64_t frames = 0;
    LoudnessMeter meter{LoudnessMeter::Peak::True};
    bool cut = false;
};

SoundtrackExporter::SoundtrackExporter(TSoundPlayer& Player, MainThreadQueue& MainThread,
                                       ExportSettings Settings)
    : player_(Player), mainThread_(MainThread), settings_(std::move(Settings)) {}

std::vector<ExportedTrack> SoundtrackExporter::Run(std::span<const ExportTrack> Tracks,
                                                   ExportObserver& Observer) {
    std::filesystem::create_directories(settings_.folder);
    RemoveStaleTemporaries(settings_.folder);
    std::vector<Rendered> rendered;
    {
        const AutoAdvanceSetting autoAdvance(!settings_.cycles);
        for (std::size_t i = 0; i < Tracks.size(); ++i) {
            rendered.push_back(Render(Tracks[i], i, Tracks.size(), Observer));
        }
    }

    // Loudness and peak of each file as it will be, after any normalising gain.
    std::vector<double> scales;
    std::vector<LoudnessMeter> meters;
    std::vector<double> peaks;
    for (auto& track : rendered) {
        double gain = 0;
        const double loudness = track.meter.Integrated();
        if (settings_.normalize && std::isfinite(loudness)) {
            gain = settings_.targetLufs - loudness;
            const double peak = track.meter.TruePeak();
            if (peak > 0) {
                gain = std::min(gain, kPeakCeiling - DecibelsOf(peak));
            }
        }
        scales.push_back(GainOf(gain));
        peaks.push_back(track.meter.TruePeak() * scales.back());
        if (gain == 0) {
            meters.push_back(std::move(track.meter));
            continue;
        }
        // Gating makes loudness not quite follow the gain: measure what is written.
        LoudnessMeter scaled(LoudnessMeter::Peak::None);
        ForEachBlock(track.pcm.Path(), scales.back(), Observer,
                     [&scaled](std::span<const float> block) { scaled.Add(block); });
        meters.push_back(std::move(scaled));
    }
    const double albumLoudness = LoudnessMeter::Combined(meters);
    const double albumPeak = peaks.empty() ? 0 : *std::ranges::max_element(peaks);

    std::vector<ExportedTrack> exported;
    for (std::size_t i = 0; i < Tracks.size(); ++i) {
        Observer.Encoding(i, Tracks.size());
        const double loudness = meters[i].Integrated();
        AudioTags tags{{"TITLE", Tracks[i].name},
                       {"TRACKNUMBER", std::to_string(i + 1)},
                       {"TRACKTOTAL", std::to_string(Tracks.size())},
                       {"ALBUM", settings_.album},
                       {"GENRE", "Soundtrack"}};
        AddReplayGain(tags, "TRACK", loudness, peaks[i], settings_.format);
        AddReplayGain(tags, "ALBUM", albumLoudness, albumPeak, settings_.format);
        PendingFile file(std::filesystem::path(settings_.folder) /
                         ExportFileName(i + 1, Tracks.size(), Tracks[i].name, settings_.format));
        auto options = settings_.file;
        options.serial += static_cast<std::uint32_t>(i);
        const auto writer = OpenAudioFile(settings_.format, file.Path().string(), tags, options);
        ForEachBlock(rendered[i].pcm.Path(), scales[i], Observer,
                     [&writer](std::span<const float> block) { writer->Write(block); });
        writer->Finish();
        file.Commit();
        exported.push_back(
            {Tracks[i].name, file.Final().string(), rendered[i].frames, loudness, rendered[i].cut});
    }
    return exported;
}

SoundtrackExporter::Rendered SoundtrackExporter::Render(const ExportTrack& track, std::size_t index,
                                                        std::size_t count,
                                                        ExportObserver& observer) {
    Rendered result{PendingFile(std::filesystem::path(settings_.folder) /
                                ("track" + std::to_string(index + 1) + ".pcm"))};
    TrackSpool spool(result.pcm.Path(), result.meter);
    PlayUntilDone(track, spool, result, [&](std::uint64_t frames) {
        if (observer.Cancelled()) {
            throw ExportCancelled();
        }
        observer.Rendering(index, count, frames);
    });
    StopAndDrain(track);
    result.frames = spool.Finish();
    return result;
}

void SoundtrackExporter::PlayUntilDone(const ExportTrack& track, TrackSpool& spool,
                                       Rendered& result,
                                       const std::function<void(std::uint64_t)>& step) {
    std::optional<TrackCycles> cycles;
    if (settings_.cycles) {
        const auto* sequence = player_.FindSequence(track.id);
        cycles.emplace(sequence, sequence == nullptr ? player_.SoundNamed(track.id) : nullptr,
                       *settings_.cycles);
    }
    SeedRandom(settings_.seed);
    ended_ = false;
    const auto start = audio::EngineTime();
    player_.PlaySequence(track.id);
    player_.PlaySound(track.id);
    player_.SetVolume(settings_.level);
    const auto cap = FramesOf(kSafetySeconds);
    const auto fadeFrames = FramesOf(settings_.fadeSeconds);
    std::optional<std::uint64_t> fadeFrom;
    std::array<std::int16_t, 2 * kBlockFrames> block{};
    while (true) {
        if (cycles) {
            cycles->Watch();
        }
        audio::RenderOffline(block);
        spool.Add(block);
        mainThread_.RunPending(); // track ends run here, as in the window's event loop
        const auto frames = spool.Frames();
        step(frames);
        if (cycles && !fadeFrom && cycles->DoneAt()) {
            fadeFrom = std::min(frames, *cycles->DoneAt() - std::min(*cycles->DoneAt(), start));
        }
        // The cycles end where the trace says, a little before the frames rendered.
        const auto fadeMayStart = fadeFrom ? *fadeFrom
                                  : cycles ? frames - std::min(frames, kFadeHoldFrames)
                                           : frames;
        spool.Settle(fadeMayStart);
        if (ended_ || (fadeFrom && frames >= *fadeFrom + fadeFrames)) {
            break;
        }
        if (frames >= cap) {
            result.cut = true;
            break;
        }
    }
    if (fadeFrom && !ended_) {
        spool.FadeOut(*fadeFrom, fadeFrames);
    }
}

void SoundtrackExporter::StopAndDrain(const ExportTrack& track) {
    player_.StopSequence(track.id);
    player_.StopSound(track.id);
    DropPendingTrackEnds();
    std::array<std::int16_t, 2 * kBlockFrames> block{};
    for (std::uint64_t frames = 0; frames < FramesOf(kDrainSeconds); frames += kBlockFrames) {
        audio::RenderOffline(block);
        mainThread_.RunPending();
        if (std::ranges::all_of(block, [](std::int16_t sample) { return sample == 0; })) {
            break;
        }
    }
    ended_ = false;
}

std::string ExportFileName(std::size_t number, std::size_t total, std::string_view name,
                           AudioFormat format) {
    std::string digits = std::to_string(number);
    const auto width = std::max<std::size_t>(2, std::to_string(total).size());
    digits.insert(0, width - std::min(width, digits.size()), '0');
    std::string safe(name);
    // What Linux, Windows, macOS and the FAT cards of phones and cars all accept.
    std::ranges::replace_if(
        safe,
        [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F ||
                   std::string_view(R"(/\:*?"<>|)").find(c) != std::string_view::npos;
        },
        '_');
    while (!safe.empty() && (safe.back() == ' ' || safe.back() == '.')) {
        safe.pop_back(); // Windows drops them, and the name would change
    }
    safe.erase(0, safe.find_first_not_of(' '));
    if (safe.empty()) {
        safe = "_";
    }
    return digits + " - " + safe + "." + std::string(ExtensionOf(format));
}

} // namespace vorlane

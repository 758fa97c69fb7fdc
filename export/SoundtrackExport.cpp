#include "export/SoundtrackExport.h"

#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "export/GainTags.h"
#include "export/Loudness.h"
#include "export/OutputFile.h"
#include "export/PendingFile.h"
#include "export/TrackCycles.h"
#include "export/WorkerProcesses.h"
#include "player/SoundPlayer.h"
#include "sound/AutoAdvance.h"
#include "sound/MainThread.h"
#include "sound/TrackEnded.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace vorlane {
namespace {

constexpr std::size_t kBlockFrames = 1024;
// A worker reports its progress every this many blocks (about 0.4 s of audio).
constexpr std::uint64_t kProgressBlocks = 16;
// A track that never ends is cut here (an hour of audio).
constexpr double kSafetySeconds = 3600;
constexpr double kReservedSeconds = 600;
// The fade-out tails of a stopped track, rendered away before the next play.
constexpr double kDrainSeconds = 30;
// A track whose last 2 ms reach above -60 dBFS (33 steps of 16 bits) stopped
// mid-waveform and would click: its last 20 ms fade out.
constexpr double kEndCheckSeconds = 0.002;
constexpr double kEndFadeSeconds = 0.02;
constexpr int kNearSilence = 33;
// How long before the rendered frames the cycles of a track may have ended.
constexpr double kCycleEndDelaySeconds = 1;
constexpr std::string_view kCoverFile = "cover.png";

std::uint64_t FramesOf(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * audio::kOutputRate));
}

// Auto advance as the length rule needs, off again afterwards; workers forked
// meanwhile inherit it.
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

// A cubic fade: 60 dB down where the last 2 ms begin, and no corner at the end.
void EndCleanly(std::vector<std::int16_t>& pcm) {
    const auto frames = pcm.size() / 2;
    const auto checked = std::min<std::uint64_t>(frames, FramesOf(kEndCheckSeconds));
    const auto tail = std::span(pcm).last(2 * checked);
    if (std::ranges::all_of(tail, [](std::int16_t s) { return std::abs(s) <= kNearSilence; })) {
        return;
    }
    const auto length = std::min<std::uint64_t>(frames, FramesOf(kEndFadeSeconds));
    for (std::uint64_t i = 0; i < length; ++i) {
        const double gain =
            std::pow(static_cast<double>(length - 1 - i) / static_cast<double>(length), 3);
        for (std::size_t side = 0; side < 2; ++side) {
            auto& sample = pcm[2 * (frames - length + i) + side];
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        }
    }
}

// The frames so far that no fade-out will change: with cycles, their end is known
// a little after it lies, so the last second waits until it is.
std::uint64_t FadeFreeFrames(std::uint64_t frames, bool cycles,
                             std::optional<std::uint64_t> fadeFrom) {
    if (fadeFrom) {
        return *fadeFrom;
    }
    return cycles ? frames - std::min(frames, FramesOf(kCycleEndDelaySeconds)) : frames;
}

// A track's temporary file, written as the track renders so that a full disk
// shows at once. What trimming the silence after the end and the clean-end fade
// may still change waits for the end: the last sound's final 20 ms and all after.
class StreamedTrack {
public:
    explicit StreamedTrack(const std::filesystem::path& file) : out_(file.string()) {}

    // The samples so far, whose first `fixed` frames no fade-out changes.
    void Settled(std::span<const std::int16_t> pcm, std::uint64_t fixed) {
        if (fixed < scanned_) {
            throw std::logic_error("a track's fade-out began in frames already written");
        }
        for (; scanned_ < fixed; ++scanned_) {
            if (pcm[2 * scanned_] != 0 || pcm[2 * scanned_ + 1] != 0) {
                sound_ = scanned_ + 1;
            }
        }
        const auto held = FramesOf(kEndFadeSeconds);
        if (sound_ > written_ + held) {
            WriteUpTo(pcm, sound_ - held);
        }
    }
    // The final samples, trimmed and faded; their start is written already.
    void Finish(std::span<const std::int16_t> pcm) {
        WriteUpTo(pcm, pcm.size() / 2);
        out_.Close();
    }
    const LoudnessMeter& Meter() const { return meter_; }

private:
    void WriteUpTo(std::span<const std::int16_t> pcm, std::uint64_t end) {
        const auto samples = pcm.subspan(2 * written_, 2 * (end - written_));
        out_.Write(samples.data(), samples.size_bytes());
        meter_.Add(samples);
        written_ = end;
    }

    OutputFile out_;
    LoudnessMeter meter_{LoudnessMeter::Peak::True};
    std::uint64_t scanned_ = 0; // frames looked at for sound
    std::uint64_t sound_ = 0;   // frames up to the last that is not digital silence
    std::uint64_t written_ = 0;
};

// Calls each with the samples of a raw 16-bit stereo file, scaled, block by block.
template <typename Each>
void ForEachBlock(const std::filesystem::path& path, double scale, Each each) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::array<std::int16_t, 2 * kBlockFrames * 16> samples{};
    std::vector<float> block(samples.size());
    while (in) {
        in.read(reinterpret_cast<char*>(samples.data()), sizeof samples);
        const auto count = static_cast<std::size_t>(in.gcount()) / sizeof(std::int16_t);
        for (std::size_t i = 0; i < count; ++i) {
            block[i] = static_cast<float>(samples[i] * scale / 32768.0);
        }
        if (count > 0) {
            each(std::span<const float>(block).first(count));
        }
    }
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path.string());
    }
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The hidden names this exporter writes under: ".trackN.pcm.part",
// ".NN - Name.EXT.part" for any of the formats, ".cover.png.part" and
// ".ALBUM.m3u8.part".
bool IsExportTemporary(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(".part")) {
        return false;
    }
    name = name.substr(1, name.size() - 6);
    if (name.starts_with("track") && name.ends_with(".pcm")) {
        return AllDigits(name.substr(5, name.size() - 9));
    }
    if (name == kCoverFile || name.ends_with(".m3u8")) {
        return true;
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

// Fixed-width values through the worker's pipe.
class ResultWriter {
public:
    template <typename Value> ResultWriter& operator<<(const Value& value) {
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    ResultWriter& operator<<(const std::vector<double>& values) {
        *this << values.size();
        bytes_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
        return *this;
    }
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

class ResultReader {
public:
    explicit ResultReader(std::string_view bytes) : bytes_(bytes) {}
    template <typename Value> ResultReader& operator>>(Value& value) {
        Take(&value, sizeof value);
        return *this;
    }
    ResultReader& operator>>(std::vector<double>& values) {
        std::size_t size = 0;
        *this >> size;
        values.resize(size);
        Take(values.data(), size * sizeof(double));
        return *this;
    }

private:
    void Take(void* to, std::size_t size) {
        if (bytes_.size() < size) {
            throw std::runtime_error("a worker process sent a short result");
        }
        if (size == 0) {
            return; // an empty vector's data may be null, which memcpy may not take
        }
        std::memcpy(to, bytes_.data(), size);
        bytes_.remove_prefix(size);
    }
    std::string_view bytes_;
};

// Reports of the workers to the export's observer; the observer's cancel stops them.
class ObservedWorkers : public WorkerEvents {
public:
    ObservedWorkers(ExportObserver& observer, std::size_t count)
        : observer_(observer), count_(count) {}
    void Poll() override {
        if (observer_.Cancelled()) {
            throw ExportCancelled();
        }
    }

protected:
    ExportObserver& observer_;
    std::size_t count_;
};

} // namespace

struct SoundtrackExporter::Rendered {
    std::uint64_t frames = 0;
    bool cut = false;
    double truePeak = 0;
    std::vector<double> blocks; // LoudnessMeter::BlockEnergies

    std::string Serialized() const {
        ResultWriter out;
        out << frames << cut << truePeak << blocks;
        return out.Take();
    }
    static Rendered Of(std::string_view bytes) {
        Rendered rendered;
        ResultReader(bytes) >> rendered.frames >> rendered.cut >> rendered.truePeak >>
            rendered.blocks;
        return rendered;
    }
};

// A track as it will be written, after any normalising gain.
struct SoundtrackExporter::Scaled {
    double scale = 1;
    double loudness = 0;
    double peak = 0;
};

SoundtrackExporter::SoundtrackExporter(TSoundPlayer& Player, MainThreadQueue& MainThread,
                                       ExportSettings Settings)
    : player_(Player), mainThread_(MainThread), settings_(std::move(Settings)) {}

std::vector<ExportedTrack> SoundtrackExporter::Run(std::span<const ExportTrack> Tracks,
                                                   ExportObserver& Observer) {
    const std::filesystem::path folder(settings_.folder);
    std::filesystem::create_directories(folder);
    RemoveStaleTemporaries(folder);
    const auto count = Tracks.size();
    std::vector<PendingFile> pcmFiles;
    for (std::size_t i = 0; i < count; ++i) {
        pcmFiles.emplace_back(folder / ("track" + std::to_string(i + 1) + ".pcm"));
    }

    class Rendering final : public ObservedWorkers {
    public:
        Rendering(ExportObserver& observer, std::vector<Rendered>& rendered)
            : ObservedWorkers(observer, rendered.size()), rendered_(rendered) {}
        void Started(std::size_t index) override { observer_.Rendering(index, count_, 0); }
        void Progress(std::size_t index, std::uint64_t frames) override {
            observer_.Rendering(index, count_, frames);
        }
        void Finished(std::size_t index, std::string result) override {
            rendered_[index] = Rendered::Of(result);
        }

    private:
        std::vector<Rendered>& rendered_;
    };
    std::vector<Rendered> rendered(count);
    {
        const AutoAdvanceSetting autoAdvance(!settings_.cycles);
        Rendering events(Observer, rendered);
        WorkerProcesses::Run(
            count, settings_.jobs, "rendering track",
            [&](std::size_t index, const WorkerReport& report) {
                return Render(Tracks[index], pcmFiles[index].Path(),
                              [&report](std::uint64_t frames) { report.Progress(frames); });
            },
            events);
    }

    const auto scaled = Measure(rendered);
    std::vector<double> albumBlocks;
    for (std::size_t i = 0; i < count; ++i) {
        for (const double energy : rendered[i].blocks) {
            albumBlocks.push_back(energy * scaled[i].scale * scaled[i].scale);
        }
    }
    const double albumLoudness = LoudnessMeter::Gated(albumBlocks);
    double albumPeak = 0;
    for (const auto& track : scaled) {
        albumPeak = std::max(albumPeak, track.peak);
    }

    std::vector<PendingFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        files.emplace_back(folder / ExportFileName(i + 1, count, Tracks[i].name, settings_.format));
    }
    std::vector<ExportedTrack> exported(count);
    class Encoding final : public ObservedWorkers {
    public:
        Encoding(ExportObserver& observer, std::vector<PendingFile>& files,
                 const std::function<void(std::size_t)>& finished)
            : ObservedWorkers(observer, files.size()), files_(files), finished_(finished) {}
        void Started(std::size_t index) override { observer_.Encoding(index, count_); }
        void Progress(std::size_t /*index*/, std::uint64_t /*value*/) override {}
        void Finished(std::size_t index, std::string /*result*/) override {
            files_[index].Commit();
            finished_(index);
        }

    private:
        std::vector<PendingFile>& files_;
        const std::function<void(std::size_t)>& finished_;
    };
    const std::function<void(std::size_t)> finished = [&](std::size_t i) {
        exported[i] = {Tracks[i].name, files[i].Final().string(), rendered[i].frames,
                       scaled[i].loudness, rendered[i].cut};
    };
    Encoding events(Observer, files, finished);
    WorkerProcesses::Run(
        count, settings_.jobs, "encoding track",
        [&](std::size_t index, const WorkerReport& /*report*/) {
            Encode(index, Tracks, pcmFiles[index].Path(), scaled[index], albumLoudness, albumPeak,
                   files[index].Path());
            return std::string();
        },
        events);
    WriteCoverAndPlaylist(exported);
    return exported;
}

std::vector<SoundtrackExporter::Scaled>
SoundtrackExporter::Measure(const std::vector<Rendered>& rendered) const {
    std::vector<Scaled> scaled;
    for (const auto& track : rendered) {
        double gain = 0;
        const double loudness = LoudnessMeter::Gated(track.blocks);
        if (settings_.normalize && std::isfinite(loudness)) {
            gain = settings_.targetLufs - loudness;
            if (track.truePeak > 0) {
                gain = std::min(gain, kPeakCeiling - DecibelsOf(track.truePeak));
            }
        }
        const double scale = GainOf(gain);
        // Gating makes loudness not quite follow the gain: gate the scaled blocks.
        scaled.push_back(
            {scale, LoudnessMeter::Gated(track.blocks, scale * scale), track.truePeak * scale});
    }
    return scaled;
}

void SoundtrackExporter::Encode(std::size_t index, std::span<const ExportTrack> tracks,
                                const std::filesystem::path& pcm, const Scaled& scaled,
                                double albumLoudness, double albumPeak,
                                const std::filesystem::path& file) const {
    AudioTags tags{{"TITLE", tracks[index].name},
                   {"ARTIST", settings_.artist},
                   {"ALBUMARTIST", settings_.artist},
                   {"ALBUM", settings_.album},
                   {"TRACKNUMBER", std::to_string(index + 1)},
                   {"TRACKTOTAL", std::to_string(tracks.size())},
                   {"GENRE", "Soundtrack"}};
    if (!settings_.date.empty()) {
        tags.emplace_back("DATE", settings_.date);
    }
    auto options = settings_.file;
    options.serial += static_cast<std::uint32_t>(index);
    options.cover = settings_.cover ? &*settings_.cover : nullptr;
    if (settings_.format == AudioFormat::Opus) {
        // The album's gain goes into the header, which every decoder applies,
        // unless the samples already are at the loudness asked for.
        const std::int32_t output = settings_.normalize || !std::isfinite(albumLoudness)
                                        ? 0
                                        : std::clamp(OpusGainOf(albumLoudness), -32768, 32767);
        options.opusOutputGain = static_cast<std::int16_t>(output);
        AddR128Gain(tags, "TRACK", scaled.loudness, output);
        AddR128Gain(tags, "ALBUM", albumLoudness, output);
    } else {
        AddReplayGain(tags, "TRACK", scaled.loudness, scaled.peak);
        AddReplayGain(tags, "ALBUM", albumLoudness, albumPeak);
    }
    const auto writer = OpenAudioFile(settings_.format, file.string(), tags, options);
    ForEachBlock(pcm, scaled.scale,
                 [&writer](std::span<const float> block) { writer->Write(block); });
    writer->Finish();
}

void SoundtrackExporter::WriteCoverAndPlaylist(const std::vector<ExportedTrack>& exported) const {
    const std::filesystem::path folder(settings_.folder);
    if (settings_.cover) {
        PendingFile cover(folder / kCoverFile);
        OutputFile file(cover.Path().string());
        file.Write(settings_.cover->png.data(), settings_.cover->png.size());
        file.Close();
        cover.Commit();
    }
    PendingFile playlist(folder / (SafeFileName(settings_.album) + ".m3u8"));
    std::ostringstream text;
    text << "#EXTM3U\n";
    for (const auto& track : exported) {
        text << "#EXTINF:" << std::llround(static_cast<double>(track.frames) / audio::kOutputRate)
             << ',' << settings_.artist << " - " << track.name << '\n'
             << std::filesystem::path(track.file).filename().string() << '\n';
    }
    OutputFile file(playlist.Path().string());
    const auto bytes = text.str();
    file.Write(bytes.data(), bytes.size());
    file.Close();
    playlist.Commit();
}

std::string SoundtrackExporter::Render(const ExportTrack& track, const std::filesystem::path& file,
                                       const std::function<void(std::uint64_t)>& progress) {
    std::vector<std::int16_t> pcm;
    // Room for most tracks: growing copies them, and pages never touched cost nothing.
    pcm.reserve(2 * FramesOf(kReservedSeconds));
    StreamedTrack streamed(file);
    // The worker ends after this track: nothing to stop or drain.
    const bool cut =
        PlayUntilDone(track, pcm, progress,
                      [&streamed](std::span<const std::int16_t> samples, std::uint64_t fixed) {
                          streamed.Settled(samples, fixed);
                      });
    TrimSilence(pcm);
    EndCleanly(pcm);
    streamed.Finish(pcm);
    const auto& meter = streamed.Meter();
    return Rendered{pcm.size() / 2, cut, meter.TruePeak(), meter.BlockEnergies()}.Serialized();
}

std::vector<std::int16_t>
SoundtrackExporter::RenderSamples(const ExportTrack& Track, bool& Cut,
                                  const std::function<void(std::uint64_t)>& Step) {
    const AutoAdvanceSetting autoAdvance(!settings_.cycles);
    std::vector<std::int16_t> pcm;
    Cut = PlayUntilDone(Track, pcm, Step, {});
    StopAndDrain(Track);
    return pcm;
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

bool SoundtrackExporter::PlayUntilDone(const ExportTrack& track, std::vector<std::int16_t>& pcm,
                                       const std::function<void(std::uint64_t)>& progress,
                                       const SettledFrames& settled) {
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
    bool cut = false;
    for (std::uint64_t blocks = 1;; ++blocks) {
        if (cycles) {
            cycles->Watch();
        }
        audio::RenderOffline(block);
        pcm.insert(pcm.end(), block.begin(), block.end());
        mainThread_.RunPending(); // track ends run here, as in the window's event loop
        const auto frames = static_cast<std::uint64_t>(pcm.size() / 2);
        if (blocks % kProgressBlocks == 0) {
            progress(frames);
        }
        if (cycles && !fadeFrom && cycles->DoneAt()) {
            fadeFrom = std::min(frames, *cycles->DoneAt() - std::min(*cycles->DoneAt(), start));
        }
        if (settled) {
            settled(pcm, FadeFreeFrames(frames, cycles.has_value(), fadeFrom));
        }
        if (ended_ || (fadeFrom && frames >= *fadeFrom + fadeFrames)) {
            break;
        }
        if (frames >= cap) {
            cut = true;
            break;
        }
    }
    if (fadeFrom && !ended_) {
        FadeOut(pcm, *fadeFrom, fadeFrames);
    }
    return cut;
}

std::string ExportFileName(std::size_t number, std::size_t total, std::string_view name,
                           AudioFormat format) {
    std::string digits = std::to_string(number);
    const auto width = std::max<std::size_t>(2, std::to_string(total).size());
    digits.insert(0, width - std::min(width, digits.size()), '0');
    return digits + " - " + SafeFileName(name) + "." + std::string(ExtensionOf(format));
}

std::string SafeFileName(std::string_view name) {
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
    return safe;
}

} // namespace vorlane

/*
 * Renders tracks offline in worker processes and writes an audio file for each, then a playlist
 * and, if set, a cover. Rendered blocks pass through the cycle fade and the end shaping to a
 * loudness meter, an encoder or both. Where a file's header or gain depends on the loudness of the
 * album, tracks are measured in a first pass and rendered again to be encoded, and Run checks that
 * both passes gave a track the same length; otherwise they are measured while they are encoded.
 * Files stay under temporary names until they are complete.
 */
#include "export/SoundtrackExport.h"

#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "export/GainTags.h"
#include "export/Loudness.h"
#include "export/OutputFile.h"
#include "export/PendingFile.h"
#include "export/TrackCycles.h"
#include "export/TrackMeasure.h"
#include "export/WorkerProcesses.h"
#include "player/OfflineRender.h"
#include "player/SoundPlayer.h"
#include "sound/AutoAdvance.h"
#include "sound/MainThread.h"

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

constexpr std::size_t kBlockFrames = kOfflineBlockFrames;
// A worker reports its progress every this many blocks (about 0.4 s of audio).
constexpr std::uint64_t kProgressBlocks = 16;
// A track whose last 2 ms reach above -60 dBFS (33 steps of 16 bits) stopped
// mid-waveform and would click: its last 20 ms fade out.
constexpr double kEndCheckSeconds = 0.002;
constexpr double kEndFadeSeconds = 0.02;
constexpr int kNearSilence = 33;
// How long before the rendered frames the cycles of a track may have ended.
constexpr double kCycleEndDelaySeconds = 1;
constexpr std::string_view kCoverFile = "cover.png";

// Rounds to the nearest frame: at 44.1 kHz, 0.002 s is 88 frames and 0.02 s is 882.
std::uint64_t FramesOf(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * audio::kOutputRate));
}

// Auto advance as the length rule needs, off again afterwards.
class AutoAdvanceSetting {
public:
    explicit AutoAdvanceSetting(bool on) { AutoAdvance = on; }
    // Sets it off instead of restoring an earlier value, so these objects must not nest; it also
    // runs when a render throws.
    ~AutoAdvanceSetting() { AutoAdvance = false; }
    AutoAdvanceSetting(const AutoAdvanceSetting&) = delete;
    AutoAdvanceSetting& operator=(const AutoAdvanceSetting&) = delete;
};

// The transport's trace tee while a track renders.
class TraceTee {
public:
    TraceTee(Transport& transport, TraceSink* tee) : transport_(transport) {
        transport_.SetTraceTee(tee);
    }
    // Detaches the tee before the object behind it goes: RenderTrack declares its TrackCycles
    // first, so this destructor runs earlier.
    ~TraceTee() { transport_.SetTraceTee(nullptr); }
    TraceTee(const TraceTee&) = delete;
    TraceTee& operator=(const TraceTee&) = delete;

private:
    Transport& transport_;
};

// A cubic fade: 60 dB down where the last 2 ms begin, and no corner at the end.
void EndCleanly(std::span<std::int16_t> pcm) {
    const auto frames = pcm.size() / 2;
    const auto checked = std::min<std::uint64_t>(frames, FramesOf(kEndCheckSeconds));
    const auto tail = pcm.last(2 * checked);
    if (std::ranges::all_of(tail, [](std::int16_t s) { return std::abs(s) <= kNearSilence; })) {
        return;
    }
    const auto length = std::min<std::uint64_t>(frames, FramesOf(kEndFadeSeconds));
    for (std::uint64_t i = 0; i < length; ++i) {
        // With 882 frames the gain starts just under 1, is (87/882)^3 or about 0.001 where the
        // last 88 begin, and is 0 on the last frame.
        const double gain =
            std::pow(static_cast<double>(length - 1 - i) / static_cast<double>(length), 3);
        for (std::size_t side = 0; side < 2; ++side) {
            auto& sample = pcm[2 * (frames - length + i) + side];
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        }
    }
}

bool Silent(std::span<const std::int16_t> frame) {
    return frame[0] == 0 && frame[1] == 0;
}

// The cycles fade of a track as it renders: frames pass on once no fade can
// change them (with cycles, their end is known up to a second after it lies),
// faded once the fade's start is known, and end where the fade does.
class CycleFade {
public:
    CycleFade(bool cycles, std::uint64_t fadeFrames, const SoundtrackExporter::FrameSink& sink)
        : cycles_(cycles), fadeFrames_(fadeFrames), sink_(sink) {}

    // fadeFrom counts frames from the start of the track. Until it is known, the newest second is
    // held back, as the fade may still prove to start there; from then on a block is faded, cut at
    // the fade's end and released at once.
    void Add(std::span<const std::int16_t> block, std::optional<std::uint64_t> fadeFrom) {
        frames_ += block.size() / 2;
        if (!cycles_) {
            sink_(block); // no fade to wait for
            passed_ = frames_;
            return;
        }
        held_.insert(held_.end(), block.begin(), block.end());
        if (!fadeFrom) {
            // Releases what is older than a second: at 44.1 kHz, with 50000 frames in and 4000
            // passed on, 50000 - 44100 - 4000 = 1900 go. During the first second the result is 0.
            Release(frames_ - std::min(frames_, FramesOf(kCycleEndDelaySeconds)) - passed_);
            return;
        }
        // Tested only for the first block with a known start: later ones properly lie beyond it.
        if (!fading_ && *fadeFrom < passed_) {
            throw std::logic_error("a track's fade-out began in frames already passed on");
        }
        fading_ = true;
        const auto end = std::min(frames_, *fadeFrom + fadeFrames_);
        // Drops what lies after the fade. With 13500 frames passed on, 14524 in and an end at
        // 14000, 500 of the 1024 held frames stay; once passed_ reaches the end, none do.
        held_.resize(2 * (end - std::min(end, passed_)));
        // Starts at whichever comes later, so held frames before the fade keep their level. The
        // gain falls in a straight line from 1 to 1 / fadeFrames_; with a fade of no frames the
        // loop, and so its division, does not run.
        for (auto frame = std::max(passed_, *fadeFrom); frame < end; ++frame) {
            const double gain =
                1 - static_cast<double>(frame - *fadeFrom) / static_cast<double>(fadeFrames_);
            for (std::size_t side = 0; side < 2; ++side) {
                auto& sample = held_[2 * (frame - passed_) + side];
                sample = static_cast<std::int16_t>(std::lround(sample * gain));
            }
        }
        Release(held_.size() / 2);
    }
    // For a track that ends without a known fade: its last second is still held.
    void Finish() { Release(held_.size() / 2); }

private:
    void Release(std::uint64_t frames) {
        if (frames == 0) {
            return;
        }
        // The span looks into held_, so the sink has to be done with it before the erase.
        sink_(std::span<const std::int16_t>(held_).first(2 * frames));
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(2 * frames));
        passed_ += frames;
    }

    bool cycles_;
    std::uint64_t fadeFrames_;
    const SoundtrackExporter::FrameSink& sink_;
    std::vector<std::int16_t> held_; // the frames from passed_ on
    std::uint64_t passed_ = 0;
    std::uint64_t frames_ = 0;
    bool fading_ = false;
};

// A track's end as an album file has it: the digital silence after the last
// sound dropped (the block after an end still plays on), and a clean end. Holds
// the last 20 ms of sound, which the clean end may fade, and counts the
// silence after it, which only a later sound keeps.
class ShapedEnd {
public:
    explicit ShapedEnd(SoundtrackExporter::FrameSink sink) : sink_(std::move(sink)) {}

    // Splits a block after its last frame that is not zero. With sound up to the 601st of 1024
    // frames, 601 go to Hold and 423 are counted as silence.
    void Add(std::span<const std::int16_t> frames) {
        auto sounding = frames.size() / 2;
        while (sounding > 0 && Silent(frames.subspan(2 * sounding - 2))) {
            --sounding;
        }
        if (sounding == 0) {
            silent_ += frames.size() / 2;
            return;
        }
        const std::array<std::int16_t, 2 * kBlockFrames> zeros{};
        // Sound has come again, so the silence counted before it lies within the track: it is put
        // back as zeros, ahead of the new frames.
        while (silent_ > 0) {
            const auto chunk = std::min<std::uint64_t>(silent_, kBlockFrames);
            Hold(std::span(zeros).first(2 * chunk));
            silent_ -= chunk;
        }
        Hold(frames.first(2 * sounding));
        silent_ = frames.size() / 2 - sounding;
    }
    // Silence still counted in silent_ is dropped. held_ is then no longer than the fade, so
    // EndCleanly needs no frame that has already gone to the sink. A track without sound gives the
    // sink an empty span and a length of 0.
    void Finish() {
        EndCleanly(held_);
        sink_(held_);
        frames_ += held_.size() / 2;
        held_.clear();
    }
    std::uint64_t Frames() const { return frames_; }

private:
    // Keeps the last 20 ms of held_ and frames, passing on what comes before.
    void Hold(std::span<const std::int16_t> frames) {
        const auto kept = FramesOf(kEndFadeSeconds);
        const auto held = held_.size() / 2;
        const auto total = held + frames.size() / 2;
        if (total <= kept) {
            held_.insert(held_.end(), frames.begin(), frames.end());
            return;
        }
        // With 882 frames held, 882 to keep and 1024 new ones, 1024 pass on: the 882 held and the
        // first 142 new. The last 882 new ones are then held.
        const auto passed = total - kept;
        const auto fromHeld = std::min(passed, held);
        if (fromHeld > 0) {
            sink_(std::span<const std::int16_t>(held_).first(2 * fromHeld));
        }
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(2 * fromHeld));
        const auto fromFrames = passed - fromHeld;
        if (fromFrames > 0) {
            sink_(frames.first(2 * fromFrames));
        }
        held_.insert(held_.end(), frames.begin() + static_cast<std::ptrdiff_t>(2 * fromFrames),
                     frames.end());
        frames_ += passed;
    }

    SoundtrackExporter::FrameSink sink_;
    std::vector<std::int16_t> held_;
    std::uint64_t silent_ = 0; // frames of digital silence after held_
    std::uint64_t frames_ = 0; // passed on
};

// Empty text is refused, so .track.pcm.part is not taken for one of ours.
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
    // Takes off the dot in front and the five characters of .part: .track3.pcm.part becomes
    // track3.pcm, whose digits are the 10 - 9 = 1 character from position 5.
    name = name.substr(1, name.size() - 6);
    if (name.starts_with("track") && name.ends_with(".pcm")) {
        return AllDigits(name.substr(5, name.size() - 9));
    }
    if (name == kCoverFile || name.ends_with(".m3u8")) {
        return true;
    }
    // The first separator and the last dot, since a track name may hold both: 03 - A - B.v2.opus
    // gives 03 and opus.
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
        // is_regular_file follows a link, so links are excluded by a test of their own.
        if (entry.is_regular_file() && !entry.is_symlink() &&
            IsExportTemporary(entry.path().filename().string())) {
            std::filesystem::remove(entry.path());
        }
    }
}

WorkerProcesses::JobName TrackJob(std::string what) {
    return [what = std::move(what)](std::size_t index) {
        return what + " " + std::to_string(index + 1);
    };
}

// Reports of the workers to the export's observer; the observer's cancel stops them.
class ObservedWorkers : public WorkerEvents {
public:
    ObservedWorkers(ExportObserver& observer, std::size_t count)
        : observer_(observer), count_(count) {}
    void Poll() override {
        if (observer_.Cancelled()) {
            // Thrown, so that the export is unwound and its PendingFile objects remove what was
            // not committed.
            throw ExportCancelled();
        }
    }

protected:
    ExportObserver& observer_;
    std::size_t count_;
};

} // namespace

// A track as it will be written, after any normalising gain.
struct SoundtrackExporter::Scaled {
    double scale = 1;
    double loudness = 0;
    double peak = 0;
};

// What the tags and the gain of every track need, once every track is measured.
struct SoundtrackExporter::Album {
    // Run first uses this to choose a measuring pass; AlbumOf sets it along with tracks. Encode
    // relies on it before it indexes tracks.
    bool measured = false;
    std::vector<Scaled> tracks;
    double loudness = 0;
    double peak = 0;
};

SoundtrackExporter::SoundtrackExporter(TSoundPlayer& Player, MainThreadQueue& MainThread,
                                       ExportSettings Settings)
    : player_(Player), mainThread_(MainThread), settings_(std::move(Settings)), target_(Player),
      transport_(target_) {}

SoundtrackExporter::~SoundtrackExporter() {
    transport_.Stop();
}

// The track has ended: its export ends with the block that ended it.
void SoundtrackExporter::TrackEnded() {
    if (transport_.TrackEnded()) {
        transport_.Stop();
    }
}

std::vector<ExportedTrack> SoundtrackExporter::Run(std::span<const ExportTrack> Tracks,
                                                   ExportObserver& Observer) {
    const std::filesystem::path folder(settings_.folder);
    std::filesystem::create_directories(folder);
    // Must come before this run makes files of its own under the same kind of names.
    RemoveStaleTemporaries(folder);
    const auto count = Tracks.size();

    class Results : public ObservedWorkers {
    public:
        Results(ExportObserver& observer, std::vector<TrackMeasure>& measured, bool encoding)
            : ObservedWorkers(observer, measured.size()), measured_(measured), encoding_(encoding) {
        }
        void Started(std::size_t index) override {
            if (encoding_) {
                observer_.Encoding(index, count_);
            } else {
                observer_.Rendering(index, count_, 0);
            }
        }
        void Progress(std::size_t index, std::uint64_t frames) override {
            observer_.Rendering(index, count_, frames);
        }
        void Finished(std::size_t index, std::string result) override {
            measured_[index] = TrackMeasure::Of(result);
            if (done) {
                done(index);
            }
        }
        std::function<void(std::size_t)> done;

    private:
        std::vector<TrackMeasure>& measured_;
        bool encoding_;
    };

    std::vector<TrackMeasure> measured(count);
    Album album;
    // FLAC keeps room to add the loudness tags when all is encoded; WAV keeps none.
    const bool retag = settings_.format == AudioFormat::Flac && !settings_.normalize;
    // Opus and Ogg need the loudness before encoding, since their tags or gain are in the header,
    // and normalising needs it to find the scale. FLAC and WAV without normalising go straight to
    // encoding.
    album.measured = !retag && (settings_.format != AudioFormat::Wav || settings_.normalize);
    auto order = WorkerProcesses::InOrder(count);
    if (album.measured) {
        Results events(Observer, measured, false);
        WorkerProcesses::Run(
            order, settings_.jobs, TrackJob("rendering track"),
            [&](std::size_t index, const WorkerReport& report) {
                // Runs in the worker's process: only the returned text and the progress reports
                // come back to this one.
                return Measure(Tracks[index],
                               [&report](std::uint64_t frames) { report.Progress(frames); })
                    .Serialized();
            },
            events);
        album = AlbumOf(measured);
        // The longest first, so that the last to finish are short.
        std::ranges::stable_sort(order, std::greater<>(),
                                 [&](std::size_t i) { return measured[i].frames; });
    }

    // Owned here, not by the workers: if a later step throws, the destructors remove the files not
    // yet committed.
    std::vector<PendingFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        files.emplace_back(folder / ExportFileName(i + 1, count, Tracks[i].name, settings_.format));
    }
    std::vector<TrackMeasure> encoded(count);
    Results events(Observer, encoded, true);
    events.done = [&](std::size_t index) {
        // Another length means that the tags and gain were measured on audio that differs from
        // what was encoded.
        if (album.measured && encoded[index].frames != measured[index].frames) {
            throw std::logic_error("track " + std::to_string(index + 1) +
                                   " rendered to another length the second time");
        }
        // A FLAC file still to be tagged keeps its temporary name until the tags are in.
        if (!retag) {
            files[index].Commit();
        }
    };
    WorkerProcesses::Run(
        order, settings_.jobs, TrackJob("encoding track"),
        [&](std::size_t index, const WorkerReport& /*report*/) {
            return Encode(index, Tracks, album, files[index].Path()).Serialized();
        },
        events);
    if (retag) {
        album = AlbumOf(encoded);
        for (std::size_t i = 0; i < count; ++i) {
            AudioTags tags;
            auto options = settings_.file;
            AddLoudnessTags(tags, i, album, options);
            AddFlacTags(files[i].Path().string(), tags);
            files[i].Commit();
        }
    }

    std::vector<ExportedTrack> exported;
    for (std::size_t i = 0; i < count; ++i) {
        // Only WAV without normalising leaves album.tracks empty here; the loudness then comes
        // from the encoding pass.
        const double loudness = album.tracks.empty() ? LoudnessMeter::Gated(encoded[i].blocks)
                                                     : album.tracks[i].loudness;
        exported.push_back({Tracks[i].name, files[i].Final().string(), encoded[i].frames, loudness,
                            encoded[i].cut});
    }
    WriteCoverAndPlaylist(exported);
    return exported;
}

TrackMeasure SoundtrackExporter::Measure(const ExportTrack& track,
                                         const std::function<void(std::uint64_t)>& progress) {
    TrackMeasure measured;
    const bool truePeak = settings_.normalize;
    LoudnessMeter meter(truePeak ? LoudnessMeter::Peak::True : LoudnessMeter::Peak::None);
    // The meter sits behind the end shaping and the fade, so it measures the frames the file will
    // hold, without dropped silence.
    ShapedEnd shaped([&](std::span<const std::int16_t> frames) {
        meter.Add(frames);
        measured.NotePeak(frames);
    });
    // The worker ends after this track: nothing to stop or drain.
    measured.cut = RenderTrack(
        track, [&shaped](std::span<const std::int16_t> frames) { shaped.Add(frames); }, progress);
    // Passes on the last 20 ms; peak, length and blocks are complete only after it.
    shaped.Finish();
    measured.frames = shaped.Frames();
    measured.truePeak = truePeak ? meter.TruePeak() : 0;
    measured.blocks = meter.BlockEnergies();
    return measured;
}

SoundtrackExporter::Album
SoundtrackExporter::AlbumOf(const std::vector<TrackMeasure>& measured) const {
    Album album;
    album.measured = true;
    std::vector<double> blocks;
    for (const auto& track : measured) {
        const double scale =
            GainOf(NormalizingGain(settings_, LoudnessMeter::Gated(track.blocks), track.truePeak));
        // Gating makes loudness not quite follow the gain: gate the scaled blocks.
        album.tracks.push_back(
            {scale, LoudnessMeter::Gated(track.blocks, scale * scale), track.peak * scale});
        for (const double energy : track.blocks) {
            blocks.push_back(energy * scale * scale);
        }
        album.peak = std::max(album.peak, album.tracks.back().peak);
    }
    // Gates the blocks of the whole album together, so longer tracks weigh more; an average of the
    // track values would not.
    album.loudness = LoudnessMeter::Gated(blocks);
    return album;
}

AudioTags SoundtrackExporter::TagsOf(std::size_t index, std::span<const ExportTrack> tracks) const {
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
    return tags;
}

void SoundtrackExporter::AddLoudnessTags(AudioTags& tags, std::size_t index, const Album& album,
                                         AudioFileOptions& options) const {
    const auto& track = album.tracks[index];
    if (settings_.format == AudioFormat::Opus) {
        // The album's gain goes into the header, which every decoder applies,
        // unless the samples already are at the loudness asked for.
        const std::int32_t output = settings_.normalize || !std::isfinite(album.loudness)
                                        ? 0
                                        : std::clamp(OpusGainOf(album.loudness), -32768, 32767);
        options.opusOutputGain = static_cast<std::int16_t>(output);
        // These tags apply on top of the header's gain, so output goes into their calculation.
        AddR128Gain(tags, "TRACK", track.loudness, output);
        AddR128Gain(tags, "ALBUM", album.loudness, output);
    } else {
        AddReplayGain(tags, "TRACK", track.loudness, track.peak);
        AddReplayGain(tags, "ALBUM", album.loudness, album.peak);
    }
}

TrackMeasure SoundtrackExporter::Encode(std::size_t index, std::span<const ExportTrack> tracks,
                                        const Album& album, const std::filesystem::path& file) {
    auto options = settings_.file;
    // Each track gets a serial number of its own: a base of 100 gives the third track 102.
    options.serial += static_cast<std::uint32_t>(index);
    options.cover = settings_.cover ? &*settings_.cover : nullptr;
    auto tags = TagsOf(index, tracks);
    if (album.measured) {
        AddLoudnessTags(tags, index, album, options);
    }
    const auto writer = OpenAudioFile(settings_.format, file.string(), tags, options);
    // 32768 brings 16-bit samples to -1..1, and the album's gain is part of the same factor.
    const double scale = (album.measured ? album.tracks[index].scale : 1) / 32768.0;
    // Without the measuring pass, the track is measured here.
    std::optional<LoudnessMeter> meter;
    TrackMeasure encoded;
    if (!album.measured) {
        meter.emplace(LoudnessMeter::Peak::None);
    }
    std::vector<float> block;
    // The meter gets the frames before scaling; it exists only where the scale is 1, so they match
    // the file.
    ShapedEnd shaped([&](std::span<const std::int16_t> frames) {
        block.resize(frames.size());
        std::ranges::transform(frames, block.begin(), [scale](std::int16_t sample) {
            return static_cast<float>(sample * scale);
        });
        writer->Write(block);
        if (meter) {
            meter->Add(frames);
            encoded.NotePeak(frames);
        }
    });
    encoded.cut = RenderTrack(
        tracks[index], [&shaped](std::span<const std::int16_t> frames) { shaped.Add(frames); },
        [](std::uint64_t /*frames*/) {});
    // The end shaping still has frames for the writer, so it finishes first.
    shaped.Finish();
    writer->Finish();
    encoded.frames = shaped.Frames();
    if (meter) {
        encoded.blocks = meter->BlockEnergies();
    }
    return encoded;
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
        // Seconds are rounded, and files are named without their folder, so the folder can be
        // moved as a whole.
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

bool SoundtrackExporter::RenderTrack(const ExportTrack& Track, const FrameSink& Sink,
                                     const std::function<void(std::uint64_t)>& Progress) {
    std::optional<TrackCycles> cycles;
    if (settings_.cycles) {
        const auto* sequence = player_.FindSequence(Track.id);
        cycles.emplace(sequence, sequence == nullptr ? player_.SoundNamed(Track.id) : nullptr,
                       *settings_.cycles);
    }
    const TraceTee tee(transport_, cycles ? &*cycles : nullptr);
    const AutoAdvanceSetting autoAdvance(!settings_.cycles);
    // Taken before the start, as DoneAt gives a time on the engine's clock and the fade needs
    // frames since the track began.
    const auto start = audio::EngineTime();
    if (Track.take) {
        transport_.Start(*Track.take);
    } else {
        // The same seed before a start gives a measuring and an encoding render the same random
        // choices; a take is started without it.
        SeedRandom(settings_.seed);
        transport_.Start(Track.id, settings_.level);
    }
    const auto fadeFrames = FramesOf(settings_.fadeSeconds);
    CycleFade fade(cycles.has_value(), fadeFrames, Sink);
    std::optional<std::uint64_t> fadeFrom;
    std::uint64_t frames = 0;
    std::uint64_t blocks = 0;
    if (cycles) {
        cycles->Watch();
    }
    const auto rendered = RenderTake(
        transport_, kOfflineCapFrames, [this] { mainThread_.RunPending(); },
        [&](std::span<const std::int16_t> block) {
            frames += block.size() / 2;
            if (++blocks % kProgressBlocks == 0) {
                Progress(frames);
            }
            if (cycles && !fadeFrom && cycles->DoneAt()) {
                // Set once. With a start of 100000, an end at 150000 and 50176 frames rendered,
                // the fade begins at frame 50000; an end before the start counts as 0, and one
                // beyond the rendered frames is pulled back to them.
                fadeFrom = std::min(frames, *cycles->DoneAt() - std::min(*cycles->DoneAt(), start));
            }
            fade.Add(block, fadeFrom);
            // Stops only when the whole fade is rendered; CycleFade cuts the rest of this block.
            if (fadeFrom && frames >= *fadeFrom + fadeFrames) {
                transport_.Stop();
            } else if (cycles) {
                cycles->Watch();
            }
        });
    // Tested before fade.Finish, so held frames of a failed render are not passed on.
    if (rendered.end == OfflineResult::End::Failed) {
        throw std::runtime_error("the engine did not render offline");
    }
    fade.Finish();
    return rendered.end == OfflineResult::End::Cut;
}

double NormalizingGain(const ExportSettings& Settings, double Loudness, double TruePeak) {
    if (!Settings.normalize || !std::isfinite(Loudness)) {
        return 0;
    }
    // The peak can only lower the gain. From -20 LUFS to a target of -14 takes 6 dB; a true peak
    // of 0.7 is about -3.1 dB, so a ceiling of -1 would allow 2.1. A TruePeak of 0 sets no limit.
    const double gain = Settings.targetLufs - Loudness;
    return TruePeak > 0 ? std::min(gain, kPeakCeiling - DecibelsOf(TruePeak)) : gain;
}

std::string ExportFileName(std::size_t number, std::size_t total, std::string_view name,
                           AudioFormat format) {
    std::string digits = std::to_string(number);
    // As wide as the total, at least two: track 3 is 03 of 12 and 003 of 120. The inner min keeps
    // the subtraction from wrapping when the number is wider.
    const auto width = std::max<std::size_t>(2, std::to_string(total).size());
    digits.insert(0, width - std::min(width, digits.size()), '0');
    return digits + " - " + SafeFileName(name) + "." + std::string(ExtensionOf(format));
}

std::string SafeFileName(std::string_view name) {
    // Boss 2/3: End... becomes Boss 2_3_ End.
    std::string safe(name);
    // What Linux, Windows, macOS and the FAT cards of phones and cars all accept.
    std::ranges::replace_if(
        safe,
        [](char c) {
            // Bytes of UTF-8 letters above 0x7F could be negative as char and would count as
            // control characters.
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

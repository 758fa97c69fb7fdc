#pragma once

#include "export/AudioFileWriter.h"
#include "export/CoverPicture.h"
#include "export/TrackMeasure.h"
#include "player/SoundPlayerTarget.h"
#include "player/Take.h"
#include "player/Transport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlane {

class MainThreadQueue;
class TSoundPlayer;

// One track to export: what the player plays, and the name the list gives it.
struct ExportTrack {
    std::string id;
    std::string name;
    // A take of the track to play again, with its own generator state, mode,
    // mix and level, instead of a new one seeded from ExportSettings::seed.
    std::optional<Take> take;
};

struct ExportSettings {
    std::string folder; // made if missing
    AudioFormat format = AudioFormat::Flac;
    AudioFileOptions file;
    // Null: each track plays as with Auto advance, to its own end. Else it plays
    // without Auto advance until it has completed this many cycles (TrackCycles)
    // and then fades out over fadeSeconds; a track that ends before stops there.
    std::optional<std::uint32_t> cycles;
    double fadeSeconds = 0;
    // Scales every track to targetLufs, as far as a true peak of -1 dBTP allows.
    bool normalize = false;
    double targetLufs = -16;
    std::string album = "Vorlane";
    std::string artist = "Vorlane"; // ARTIST and ALBUMARTIST
    std::string date;               // DATE, when not empty
    std::optional<CoverPicture> cover;
    std::uint32_t seed = 1; // every track starts from it
    float level = 0;        // the player's volume level
    std::size_t jobs = 1;   // worker processes at a time
};

struct ExportedTrack {
    std::string name;
    std::string file;
    std::uint64_t frames = 0;
    double loudness = 0; // integrated, LUFS, of the file; -infinity when too short or silent
    bool cut = false;    // did not end within the hour and was cut there
};

// What an export reports as it goes, on the exporting thread. With several
// worker processes, reports of different tracks interleave.
class ExportObserver {
public:
    virtual ~ExportObserver() = default;
    // Track index of count is being rendered: frames so far, 0 as it starts.
    virtual void Rendering(std::size_t index, std::size_t count, std::uint64_t frames) = 0;
    // Track index of count starts to be encoded.
    virtual void Encoding(std::size_t index, std::size_t count) = 0;
    // Polled between blocks: true ends the export with ExportCancelled.
    virtual bool Cancelled() = 0;
};

class ExportCancelled : public std::runtime_error {
public:
    ExportCancelled() : std::runtime_error("export cancelled") {}
};

// Exports tracks to one file each, "NN - Name.EXT" in the folder, tagged with
// title, number, album, artist, genre, date, cover and loudness values
// (ReplayGain, reference -18 LUFS; Opus: R128 and the output gain), with the
// cover as cover.png and an ALBUM.m3u8 playlist beside them. Each track is
// rendered on the offline device (the player must be made with it) in a worker
// process of its own and measured, holding only the frames its end shaping
// may still change; then, with the album's loudness known, each is rendered
// again (a render is deterministic) and encoded as it renders, again in
// workers, the longest tracks first. FLAC without normalising is encoded and
// measured in one pass, its loudness tags added in the room its header keeps
// once all are done; WAV without normalising keeps no loudness: one pass. Every
// track plays as a take of the exporter's transport, rendered by RenderTake. A track that
// stops away from silence ends with a short fade. The same settings give the
// same bytes, for any number of workers. A failure or a cancel removes the
// half-written files; the tracks finished before stay. Call on the thread that
// owns the main-thread queue, with no other thread running.
class SoundtrackExporter {
public:
    // Interleaved stereo frames as a track yields them, block by block.
    using FrameSink = std::function<void(std::span<const std::int16_t> frames)>;

    SoundtrackExporter(TSoundPlayer& Player, MainThreadQueue& MainThread, ExportSettings Settings);
    ~SoundtrackExporter();
    SoundtrackExporter(const SoundtrackExporter&) = delete;
    SoundtrackExporter& operator=(const SoundtrackExporter&) = delete;

    // The front end's end-of-track handler goes here while Run runs.
    void TrackEnded();
    std::vector<ExportedTrack> Run(std::span<const ExportTrack> Tracks, ExportObserver& Observer);
    // One track's render: plays it seeded afresh (or its take), to its end or its
    // cycles and fade (applied), or the hour, and yields its frames untrimmed
    // to the sink as they render, holding only the last second a cycles fade
    // may still change. Progress gets the frames so far every few blocks.
    // Returns whether it was cut at the hour. The engine is left playing: call
    // in a worker process, which ends after it.
    bool RenderTrack(const ExportTrack& Track, const FrameSink& Sink,
                     const std::function<void(std::uint64_t)>& Progress);

private:
    struct Scaled;
    struct Album;
    // In a worker: the track rendered, shaped and measured.
    TrackMeasure Measure(const ExportTrack& track,
                         const std::function<void(std::uint64_t)>& progress);
    Album AlbumOf(const std::vector<TrackMeasure>& measured) const;
    AudioTags TagsOf(std::size_t index, std::span<const ExportTrack> tracks) const;
    // The loudness values, and for Opus the header's output gain.
    void AddLoudnessTags(AudioTags& tags, std::size_t index, const Album& album,
                         AudioFileOptions& options) const;
    // In a worker: the track rendered again, scaled, encoded into the file as it renders.
    TrackMeasure Encode(std::size_t index, std::span<const ExportTrack> tracks, const Album& album,
                        const std::filesystem::path& file);
    void WriteCoverAndPlaylist(const std::vector<ExportedTrack>& exported) const;

    TSoundPlayer& player_;
    MainThreadQueue& mainThread_;
    ExportSettings settings_;
    SoundPlayerTarget target_;
    Transport transport_;
};

// The gain in dB that --normalize gives a track of this loudness and true
// peak (0 without it, or for a loudness that could not be measured).
double NormalizingGain(const ExportSettings& Settings, double Loudness, double TruePeak);
// "NN - Name.EXT" for the track number (two digits at least) and its name,
// with the characters file systems refuse replaced.
std::string ExportFileName(std::size_t number, std::size_t total, std::string_view name,
                           AudioFormat format);
// A name as one file name that Linux, Windows, macOS and FAT all accept.
std::string SafeFileName(std::string_view name);

} // namespace vorlane

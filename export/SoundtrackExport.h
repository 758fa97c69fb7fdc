#pragma once

#include "export/AudioFileWriter.h"
#include "export/CoverPicture.h"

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
// process of its own, into a temporary file, and measured; then, with the
// album's loudness known, each is encoded, again in workers. The temporary file
// is written as the track renders, so that a write error ends the export at
// once. A track that stops away from silence ends with a short fade. The same
// settings give the same bytes, for any number of workers. A failure or a
// cancel removes the temporary and half-written files; the tracks finished
// before stay. Call on the thread that owns the main-thread queue, with no
// other thread running.
class SoundtrackExporter {
public:
    SoundtrackExporter(TSoundPlayer& Player, MainThreadQueue& MainThread, ExportSettings Settings);

    // The front end's end-of-track handler goes here while Run runs.
    void TrackEnded() { ended_ = true; }
    std::vector<ExportedTrack> Run(std::span<const ExportTrack> Tracks, ExportObserver& Observer);
    // Plays one track in this process as a worker of Run does (seeded afresh, to
    // its end, or its cycles and fade) and returns its samples untrimmed; cut
    // tells whether it was cut at the hour. For exports that play a track more
    // than once (stems): the engine is stopped and drained for the next play.
    std::vector<std::int16_t> RenderSamples(const ExportTrack& Track, bool& Cut,
                                            const std::function<void(std::uint64_t)>& Step);

private:
    struct Rendered;
    struct Scaled;
    // In a worker: the track's samples to the file, and what the album needs of them.
    std::string Render(const ExportTrack& track, const std::filesystem::path& file,
                       const std::function<void(std::uint64_t)>& progress);
    // Called after each block with the samples so far and how many frames of
    // them no fade-out will change.
    using SettledFrames =
        std::function<void(std::span<const std::int16_t> pcm, std::uint64_t fixed)>;
    bool PlayUntilDone(const ExportTrack& track, std::vector<std::int16_t>& pcm,
                       const std::function<void(std::uint64_t)>& progress,
                       const SettledFrames& settled);
    std::vector<Scaled> Measure(const std::vector<Rendered>& rendered) const;
    // In a worker: the rendered samples, scaled, encoded into the file.
    void Encode(std::size_t index, std::span<const ExportTrack> tracks,
                const std::filesystem::path& pcm, const Scaled& scaled, double albumLoudness,
                double albumPeak, const std::filesystem::path& file) const;
    void WriteCoverAndPlaylist(const std::vector<ExportedTrack>& exported) const;
    void StopAndDrain(const ExportTrack& track);

    TSoundPlayer& player_;
    MainThreadQueue& mainThread_;
    ExportSettings settings_;
    bool ended_ = false;
};

// "NN - Name.EXT" for the track number (two digits at least) and its name,
// with the characters file systems refuse replaced.
std::string ExportFileName(std::size_t number, std::size_t total, std::string_view name,
                           AudioFormat format);
// A name as one file name that Linux, Windows, macOS and FAT all accept.
std::string SafeFileName(std::string_view name);

} // namespace vorlane

#pragma once

#include "export/AudioFileWriter.h"
#include "export/ExportSettings.h"
#include "export/TrackMeasure.h"
#include "export/TrackRenderer.h"
#include "export/WorkerProcesses.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace vorlane {

class MainThreadQueue;
class TSoundPlayer;

// Exports tracks to one file each, "NN - Name.EXT" in the folder, tagged with
// title, number, album, artist, genre, date, cover and loudness values
// (ReplayGain, reference -18 LUFS; Opus: R128 and the output gain), with the
// cover as cover.png and an ALBUM.m3u8 playlist beside them. Each track is
// rendered on the offline device (the player must be made with it) in a worker
// process of its own and measured, holding only the frames its end shaping
// may still change; then, with the album's loudness known, each is rendered
// again (a render is deterministic) and encoded as it renders, again in
// workers, the longest tracks first. FLAC and Opus without normalising are
// encoded and measured in one pass, their loudness tags (and Opus's output
// gain) added in the room their headers keep once all are done; WAV without
// normalising keeps no loudness: one pass. A pass whose lengths are not known
// yet starts the tracks the longest first by estimates (RunTracks). Every
// track plays through a TrackRenderer. A track that stops away from silence
// ends with a short fade.
// The same settings give the same bytes, for any number of workers. A failure
// or a cancel removes the half-written files; the tracks finished before stay.
// Call on the thread that owns the main-thread queue, with no other thread
// running.
class SoundtrackExporter {
public:
    SoundtrackExporter(TSoundPlayer& Player, MainThreadQueue& MainThread, ExportSettings Settings);
    SoundtrackExporter(const SoundtrackExporter&) = delete;
    SoundtrackExporter& operator=(const SoundtrackExporter&) = delete;

    // The front end's end-of-track handler goes here while Run runs.
    void TrackEnded() { renderer_.TrackEnded(); }
    std::vector<ExportedTrack> Run(std::span<const ExportTrack> Tracks, ExportObserver& Observer);

private:
    struct Scaled;
    struct Album;
    // Runs job for each track, in workers, in order; when the lengths are not
    // known, a worker beside them estimates those of the tracks that wait
    // (TrackRenderer::Estimate), and they start the longest first.
    void RunTracks(std::span<const ExportTrack> tracks, std::span<const std::size_t> order,
                   bool lengthsKnown, const WorkerProcesses::JobName& name,
                   const WorkerProcesses::Job& job, WorkerEvents& events);
    // In a worker: the estimated length of each track of which, a report each.
    std::string EstimateLengths(std::span<const ExportTrack> tracks,
                                std::span<const std::size_t> which, const WorkerReport& report);
    // In a worker: the track rendered, shaped and measured.
    TrackMeasure Measure(const ExportTrack& track,
                         const std::function<void(std::uint64_t)>& progress);
    Album AlbumOf(const std::vector<TrackMeasure>& measured) const;
    // The loudness values, and for Opus the header's output gain.
    void AddLoudnessTags(AudioTags& tags, std::size_t index, const Album& album,
                         AudioFileOptions& options) const;
    // In a worker: the track rendered again, scaled, encoded into the file as it renders.
    TrackMeasure Encode(std::size_t index, std::span<const ExportTrack> tracks, const Album& album,
                        const std::filesystem::path& file);
    void WriteCoverAndPlaylist(const std::vector<ExportedTrack>& exported) const;

    ExportSettings settings_;
    TrackRenderer renderer_;
};

} // namespace vorlane

#pragma once

#include "export/ExportSettings.h"
#include "export/TrackRenderer.h"

#include <span>
#include <vector>

namespace vorlane {

class MainThreadQueue;
class TSoundPlayer;

// Exports each track as stems: a folder "NN - Name" holding the mix
// ("NN - Name.EXT") and a file per family ("Family.EXT"; a plain sound's own
// name for a track without families). Every file of a track comes from the same
// seeded play of it, the family alone with the others muted, so they are all of
// one length and sample-aligned, and the stems add up to the mix (the output's
// limiter acts only above full scale). Each file is tagged as the album export
// tags it, with the mix's ReplayGain and normalising gain, so that the stems
// keep their balance. Every file is a job of its own for the worker processes
// (ExportSettings::jobs), rendered twice as the album export renders a track:
// to measure (lengths, the mix's loudness), then to encode, the longest tracks
// first; the same bytes for any number of workers. A track's files are renamed
// into place only once all of them are written. The family mix is cleared
// before and after.
class StemExporter {
public:
    StemExporter(TSoundPlayer& Player, MainThreadQueue& MainThread, ExportSettings Settings);

    // The front end's end-of-track handler goes here while Run runs.
    void TrackEnded() { renderer_.TrackEnded(); }
    // One entry per track, for its mix file.
    std::vector<ExportedTrack> Run(std::span<const ExportTrack> Tracks, ExportObserver& Observer);

private:
    TSoundPlayer& player_;
    ExportSettings settings_;
    TrackRenderer renderer_;
};

} // namespace vorlane

#pragma once

#include "export/EndShaping.h"
#include "export/ExportSettings.h"
#include "player/SoundPlayerTarget.h"
#include "player/Transport.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vorlane {

class MainThreadQueue;
class TSoundPlayer;

// Renders the tracks of an export on the offline device (the player must be
// made with it): each plays as a take of a transport of its own, rendered by
// RenderTake. The album's exporter and the stems' both render through it. Call
// on the thread that owns the main-thread queue, with no other thread running.
class TrackRenderer {
public:
    // Settings is read at each render: it must outlive the renderer.
    TrackRenderer(TSoundPlayer& Player, MainThreadQueue& MainThread,
                  const ExportSettings& Settings);
    ~TrackRenderer();
    TrackRenderer(const TrackRenderer&) = delete;
    TrackRenderer& operator=(const TrackRenderer&) = delete;

    // The front end's end-of-track handler goes here while an export runs.
    void TrackEnded();
    // Plays the track seeded afresh (or its take), to its end or its cycles and
    // fade (applied), or the hour, and yields its frames untrimmed to the sink
    // as they render, holding only the last second a cycles fade may still
    // change. Progress gets the frames so far every few blocks. Returns whether
    // it was cut at the hour. The engine is left playing: call in a worker
    // process, which ends after it.
    bool Render(const ExportTrack& Track, const FrameSink& Sink,
                const std::function<void(std::uint64_t)>& Progress);
    // About the frames Render gives the track without cycles, from a dry run
    // in which every file stream that states its length is silence of that
    // length: nothing is decoded, so it costs a small part of a render. Where
    // the sequence ends, or the hour; null with cycles (they follow the trace,
    // which a dry run does not play alike). It leaves the engine as Render does.
    std::optional<std::uint64_t> Estimate(const ExportTrack& Track);

private:
    void Start(const ExportTrack& Track);

    TSoundPlayer& player_;
    MainThreadQueue& mainThread_;
    const ExportSettings& settings_;
    SoundPlayerTarget target_;
    Transport transport_;
};

} // namespace vorlane

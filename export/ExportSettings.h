#pragma once

#include "export/AudioFileWriter.h"
#include "export/CoverPicture.h"
#include "player/Take.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorlane {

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

} // namespace vorlane

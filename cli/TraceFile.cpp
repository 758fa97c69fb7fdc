/*
 * Writes trace events and the command's own track starts to one file, a JSON object per line. Both
 * go through the same stream, so they must not interleave, and Finish reports whether the writing
 * worked.
 */
#include "cli/TraceFile.h"

#include "cli/JsonWriter.h"
#include "sound/SoundLock.h"

#include <stdexcept>

namespace vorlane::cli {

TraceFile::TraceFile(const std::string& path) : path_(path), file_(path, std::ios::trunc) {
    if (!file_) {
        throw std::runtime_error("cannot create " + path);
    }
}

TraceFile::~TraceFile() = default;

// Takes no lock itself, since the events arrive with SoundLock held.
void TraceFile::Record(const TraceEvent& event) {
    JsonWriter json(file_, JsonWriter::Layout::OneLine);
    json.BeginObject().Key("kind").String(event.kind).Key("frame").Number(event.frame);
    for (const auto& [key, name] :
         {std::pair{"sequence", event.sequence}, std::pair{"family", event.family},
          std::pair{"sound", event.sound}}) {
        // An empty name is left out, so readers must treat these three keys as optional.
        if (!name.empty()) {
            json.Key(key).String(name);
        }
    }
    if (event.kind == TraceKind::Delay) {
        json.Key("delayMs").Number(event.delayMs).Key("dueFrame").Number(event.dueFrame);
    }
    if (event.kind == TraceKind::FamilyStart) {
        json.Key("familyKind").String(event.familyKind).Key("mode").Number(event.mode);
    }
    json.EndObject();
}

void TraceFile::TrackStart(std::string_view track, std::uint64_t frame) {
    const SoundLock lock; // events arrive under it from the render thread
    JsonWriter json(file_, JsonWriter::Layout::OneLine);
    json.BeginObject().Key("kind").String("track-start").Key("frame").Number(frame);
    json.Key("track").String(track).EndObject();
}

// A stream keeps its failed state, so this check also catches errors from earlier writes, not just
// from the flush.
void TraceFile::Finish() {
    file_.flush();
    if (!file_) {
        throw std::runtime_error("cannot write " + path_);
    }
}

} // namespace vorlane::cli

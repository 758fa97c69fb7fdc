#pragma once

#include "sound/Trace.h"

#include <fstream>
#include <string>

namespace vorlane::cli {

// Writes the sequencer's events to a file as JSON lines: a tee of the
// transport (Transport::SetTraceTee), cleared before Finish.
class TraceFile final : public TraceSink {
public:
    // Throws std::runtime_error when the file cannot be created.
    explicit TraceFile(const std::string& path);
    ~TraceFile() override;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    void Record(const TraceEvent& event) override;
    // Marks a track start of the command (not a sequencer event).
    void TrackStart(std::string_view track, std::uint64_t frame);
    // Flushes; throws std::runtime_error when writing failed.
    void Finish();

private:
    std::string path_;
    std::ofstream file_;
};

} // namespace vorlane::cli

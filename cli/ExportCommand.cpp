/*
 * Turns an export command line into a folder of encoded tracks and a printed table of the results.
 * RunExport takes the options out of the arguments, so that the archive and the track names
 * remain, and checks most combinations before it opens the session. It then picks and names the
 * tracks, attaches a take or sets the player's mix, and runs one of two exporters through the same
 * template. The exporter reports to an observer, which shows progress and turns a quit signal into
 * a cancellation.
 */
#include "archive/IniFile.h"
#include "archive/TextHelpers.h"
#include "audio/output/AudioOutput.h"
#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/DefaultCover.h"
#include "cli/MixOptions.h"
#include "cli/ProgressBar.h"
#include "cli/SoundtrackSession.h"
#include "cli/TrackRunner.h"
#include "export/SoundtrackExporter.h"
#include "export/StemExporter.h"
#include "player/QuitSignals.h"
#include "player/TakeFile.h"
#include "player/TrackSettings.h"
#include "sound/Level.h"
#include "sound/TrackTable.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <thread>

namespace vorlane::cli {
namespace {

constexpr std::uint32_t kDefaultSeed = 1;
constexpr double kDefaultFadeSeconds = 10;
constexpr long long kMostJobs = 64;

// Gives minutes, seconds and tenths. Rounding comes before the split, so that a carry reaches the
// minutes: 59.96 seconds become 600 tenths and print as 1:00.0, not 0:60.0.
std::string Duration(std::uint64_t frames) {
    const auto tenths = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(frames) * 10 / audio::kOutputRate));
    std::ostringstream text;
    text << tenths / 600 << ':' << std::setw(2) << std::setfill('0') << tenths / 10 % 60 << '.'
         << tenths % 10;
    return text.str();
}

std::string Loudness(double lufs) {
    if (!std::isfinite(lufs)) {
        return "-";
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << lufs << " LUFS";
    return text.str();
}

// Progress as a bar on a terminal, or as lines for a program that runs the
// command ("--progress lines").
class ExportProgress final : public ExportObserver {
public:
    ExportProgress(std::ostream& err, bool lines, QuitSignals& signals)
        : err_(err), bar_(err), lines_(lines), signals_(signals) {}
    ~ExportProgress() override { bar_.Done(); }
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    void Rendering(std::size_t index, std::size_t count, std::uint64_t frames) override {
        // A call with no frames yet marks a track's start; later calls move just the bar. endl
        // flushes, so that a reading program sees the line at once.
        if (lines_ && frames == 0) {
            err_ << "progress render " << index + 1 << ' ' << count << std::endl;
        }
        std::ostringstream text;
        text << "rendering " << index + 1 << '/' << count << ' ' << Duration(frames);
        // A track counts twice, once rendered and once encoded. With 5 tracks the bar runs to 10:
        // rendering the third shows 2, and the first encoding shows 5.
        bar_.Show(index, 2 * count, text.str());
    }
    void Encoding(std::size_t index, std::size_t count) override {
        if (lines_) {
            err_ << "progress encode " << index + 1 << ' ' << count << std::endl;
        }
        std::ostringstream text;
        text << "encoding " << index + 1 << '/' << count;
        // The longest tracks encode first: the bar counts the tracks begun.
        bar_.Show(count + encodings_++, 2 * count, text.str());
    }
    // SIGINT, SIGTERM or SIGHUP: the export stops between blocks and removes its
    // unfinished files.
    bool Cancelled() override { return signals_.Received() != 0; }

private:
    std::ostream& err_;
    ProgressBar bar_;
    bool lines_;
    QuitSignals& signals_;
    // Encodings begun so far, which can differ from the track index. It is a plain counter, so
    // calls to Encoding must not overlap.
    std::size_t encodings_ = 0;
};

// The tracks in the list's order with the list's names: the given ones, or
// every track that can sound.
std::vector<ExportTrack> ListedTracks(const TSoundPlayer& player, const IniFile& listFile,
                                      const std::vector<std::string>& given, std::ostream& err) {
    const auto list = ReadTrackList(listFile);
    // Ids match without regard to ASCII case. A track that the list lacks goes by its id.
    const auto nameOf = [&list](std::string_view id) {
        const auto entry = std::ranges::find_if(list, [id](const TrackEntry& track) {
            return EqualsIgnoringAsciiCase(TrackIds[track.TableIndex], id);
        });
        return entry != list.end() ? entry->Name : std::string(id);
    };
    std::vector<ExportTrack> tracks;
    if (!given.empty()) {
        for (auto& id : ResolveTracks(player, given, list)) {
            tracks.push_back({id, nameOf(id), {}});
        }
        return tracks;
    }
    // Walking the list rather than the playable ids gives the album its order; a playable track
    // that the list lacks is left out here.
    const auto playable = ResolveTracks(player, {});
    for (const auto& entry : list) {
        const std::string id(TrackIds[entry.TableIndex]);
        if (std::ranges::find(playable, id) != playable.end()) {
            tracks.push_back({id, entry.Name, {}});
        } else if (player.FindSequence(id) != nullptr || player.SoundNamed(id) != nullptr) {
            // The archive knows this id but cannot play it. An entry that is neither a sequence
            // nor a sound is passed over without a warning.
            err << "vorlane-cli export: warning: " << id
                << " has no sound in the loaded banks; not exported\n";
        }
    }
    return tracks;
}

std::vector<std::string> IdsOf(const std::vector<ExportTrack>& tracks) {
    std::vector<std::string> ids;
    ids.reserve(tracks.size());
    for (const auto& track : tracks) {
        ids.push_back(track.id);
    }
    return ids;
}

// The order matters: --quality and --bits are checked against the format, --fade against the
// cycles and --target against --normalize, so each is read after the option it depends on. The
// folder, seed, level and cover are left to RunExport.
ExportSettings TakeExportSettings(std::vector<std::string>& args) {
    ExportSettings settings;
    if (const auto format = TakeValue(args, "--format")) {
        const auto parsed = ParseAudioFormat(*format);
        if (!parsed) {
            throw UsageError("--format takes flac, opus, ogg or wav, not \"" + *format + "\"");
        }
        settings.format = *parsed;
    }
    // The range depends on the format: 160 fits opus, with 6 to 512, but not ogg, with -1 to 10.
    // Without --format the default of ExportSettings decides.
    if (const auto quality = TakeValue(args, "--quality")) {
        if (settings.format == AudioFormat::Opus) {
            settings.file.quality = ParseNumber("--quality", *quality, 6, 512);
        } else if (settings.format == AudioFormat::Ogg) {
            settings.file.quality = ParseNumber("--quality", *quality, -1, 10);
        } else {
            throw UsageError("--quality is for --format opus or ogg");
        }
    }
    // The range lets 17 to 23 through, so the exact values are checked after it: 20 passes
    // ParseInteger and is refused below.
    if (const auto bits = TakeValue(args, "--bits")) {
        settings.file.bitsPerSample = static_cast<int>(ParseInteger("--bits", *bits, 16, 24));
        if (settings.format != AudioFormat::Flac ||
            (settings.file.bitsPerSample != 16 && settings.file.bitsPerSample != 24)) {
            throw UsageError("--bits takes 16 or 24, with --format flac");
        }
    }
    // Cycles bring a fade of 10 seconds, which --fade may replace, even with 0. Without --cycles
    // the optional stays as it was and --fade is refused.
    if (const auto cycles = TakeValue(args, "--cycles")) {
        settings.cycles = static_cast<std::uint32_t>(ParseInteger("--cycles", *cycles, 1, 1000));
        settings.fadeSeconds = kDefaultFadeSeconds;
    }
    if (const auto fade = TakeValue(args, "--fade")) {
        if (!settings.cycles) {
            throw UsageError("--fade goes with --cycles");
        }
        settings.fadeSeconds = ParseNumber("--fade", *fade, 0, 600);
    }
    settings.normalize = TakeFlag(args, "--normalize");
    if (const auto target = TakeValue(args, "--target")) {
        if (!settings.normalize) {
            throw UsageError("--target goes with --normalize");
        }
        settings.targetLufs = ParseNumber("--target", *target, -70, -5);
    }
    if (const auto album = TakeValue(args, "--album")) {
        settings.album = *album;
    }
    if (const auto artist = TakeValue(args, "--artist")) {
        settings.artist = *artist;
    }
    settings.date = TakeValue(args, "--date").value_or("");
    if (const auto jobs = TakeValue(args, "-j")) {
        settings.jobs = static_cast<std::size_t>(ParseInteger("-j", *jobs, 1, kMostJobs));
    } else {
        // hardware_concurrency may return 0 when the count is unknown, and at least one job is
        // needed.
        settings.jobs = std::max(1U, std::thread::hardware_concurrency());
    }
    return settings;
}

// A take plays in its own mode: with Auto advance it ends on its own, without
// it ends only by its cycles.
void CheckTakeLength(const Take& take, const ExportSettings& settings) {
    // Past both checks, exactly one of Auto advance and --cycles is in force, so the take has a
    // single rule for its end. Auto advance with --cycles 2 is refused, and so is a take with
    // neither.
    if (take.autoAdvance && settings.cycles) {
        throw UsageError(
            "the take plays with Auto advance and ends on its own: no --cycles with it");
    }
    if (!take.autoAdvance && !settings.cycles) {
        throw UsageError("--cycles is needed for a take without Auto advance: it may repeat "
                         "without end");
    }
}

void PrintSummary(std::ostream& out, const std::vector<ExportedTrack>& tracks) {
    std::size_t width = 5;
    for (const auto& track : tracks) {
        width = std::max(width, track.name.size());
    }
    out << std::left << std::setw(static_cast<int>(width)) << "track"
        << "  length   loudness    file\n";
    for (const auto& track : tracks) {
        out << std::left << std::setw(static_cast<int>(width)) << track.name << "  " << std::setw(7)
            << Duration(track.frames) << "  " << std::setw(10) << Loudness(track.loudness) << "  "
            << track.file << '\n';
    }
}

template <typename Exporter>
std::vector<ExportedTrack> Export(SoundtrackSession& session, const ExportSettings& settings,
                                  const std::vector<ExportTrack>& tracks,
                                  ExportObserver& observer) {
    Exporter exporter(*session.player, session.mainThread, settings);
    // Set before Run, so that no track end during the run is missed. It refers to the local
    // exporter while the session lives on in the caller, so both ways out clear it.
    session.OnTrackEnded = [&exporter] { exporter.TrackEnded(); };
    try {
        auto exported = exporter.Run(tracks, observer);
        session.OnTrackEnded = nullptr;
        return exported;
    } catch (...) {
        session.OnTrackEnded = nullptr; // the exporter it names is gone
        throw;
    }
}

// Returns 0 for a clean export, 1 after damage or a cut track, 2 for an unusable take file, and
// the signal's status when interrupted.
int RunExport(Invocation& call) {
    auto& args = call.args;
    const auto options = TakeTrackOptions(args);
    auto settings = TakeExportSettings(args);
    const auto out = TakeValue(args, "-o");
    const auto progress = TakeValue(args, "--progress").value_or("bar");
    const auto cover = TakeValue(args, "--cover");
    const bool stems = TakeFlag(args, "--stems");
    const auto takeFile = TakeValue(args, "--take");
    // The known options are gone from args by now, so one still there is unknown. What remains is
    // the archive, then the tracks.
    RejectOptions(args);
    if (args.empty()) {
        throw UsageError("expected an ARCHIVE");
    }
    if (!out) {
        throw UsageError("expected -o FOLDER");
    }
    if (takeFile) {
        RejectBesideTake(args, options);
        if (stems) {
            throw UsageError("--stems plays every family alone: no --take with it");
        }
    }
    if (options.autoAdvance) {
        throw UsageError("tracks end on their own without --auto-advance; see --cycles");
    }
    if (stems && (!options.mute.empty() || !options.solo.empty())) {
        throw UsageError("--stems plays every family alone: no --mute or --solo with it");
    }
    if (progress != "bar" && progress != "lines") {
        throw UsageError("--progress takes bar or lines");
    }
    const IniFile list = TrackListOf(options);
    settings.folder = *out;
    settings.seed = options.seed.value_or(kDefaultSeed);
    settings.level = static_cast<float>(PercentToLevel(options.volume));
    settings.cover = cover ? ReadCoverPicture(*cover) : DefaultCover();

    SoundtrackSession session(args[0], call, "export", audio::kDeviceOffline);
    std::optional<Take> take;
    if (takeFile) {
        // Reading the take needs the session's player, so it waits until here. The UsageError of
        // CheckTakeLength stays outside the try and goes on to the caller.
        try {
            take = ReadTakeFor(*session.player, args[0], *takeFile);
        } catch (const TakeFileError& error) {
            call.err << "vorlane-cli export: " << TerminalSafe(error.what()) << '\n';
            return 2;
        }
        CheckTakeLength(*take, settings);
    }
    // A take names its own track. Otherwise the arguments after the archive are the wanted tracks,
    // and none at all means the whole list.
    auto tracks = ListedTracks(*session.player, list,
                               take ? std::vector{take->track}
                                    : std::vector<std::string>{args.begin() + 1, args.end()},
                               call.err);
    if (tracks.empty()) {
        throw std::runtime_error("the archive has no track that can sound");
    }
    // A take's mix travels with its track. Other exports set the mix on the session's player,
    // which must happen before the exporter runs.
    if (take) {
        tracks.front().take = std::move(take); // its own mix
    } else {
        ApplyMixOptions(*session.player, IdsOf(tracks), options);
    }
    QuitSignals signals;
    ExportProgress observer(call.err, progress == "lines", signals);
    std::vector<ExportedTrack> exported;
    try {
        exported = stems ? Export<StemExporter>(session, settings, tracks, observer)
                         : Export<SoundtrackExporter>(session, settings, tracks, observer);
    } catch (const ExportCancelled&) {
        call.err << "vorlane-cli export: interrupted\n";
        return QuitSignals::ExitStatus(signals.Received());
    }
    PrintSummary(call.out, exported);
    // Damage or a cut does not undo the export: the files are listed as usual, and the exit code
    // becomes 1.
    bool clean = !session.Damaged();
    for (const auto& track : exported) {
        if (track.cut) {
            call.err << "vorlane-cli export: warning: " << track.name
                     << " did not end within an hour; cut there\n";
            clean = false;
        }
    }
    return clean ? 0 : 1;
}

const CommandRegistration registration{{
    .name = "export",
    .usage = "export ARCHIVE [TRACK...] -o FOLDER [--format flac|opus|ogg|wav] [--quality Q] "
             "[--bits 16|24] [--cycles N [--fade S]] [--normalize [--target LUFS]] "
             "[--album NAME] [--artist NAME] [--date DATE] [--cover PNG] [-j N] [--seed S] "
             "[--volume P] [--mute FAMILY]... [--solo FAMILY]... [--stems] "
             "[--progress bar|lines] [--track-list FILE] | export ARCHIVE --take FILE -o FOLDER "
             "[--format ...] [--quality Q] [--bits 16|24] [--cycles N [--fade S]] "
             "[--normalize [--target LUFS]] [--album NAME] [--artist NAME] [--date DATE] "
             "[--cover PNG] [--progress bar|lines] [--track-list FILE]",
    .summary = "exports tracks as an album: a tagged file per track, \"NN - Name.EXT\", with "
               "ReplayGain values or even loudness",
    .run = RunExport,
}};

} // namespace
} // namespace vorlane::cli

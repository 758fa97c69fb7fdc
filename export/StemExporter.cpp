/*
 * Plays every stem of every track twice in worker processes: once to measure it, once to encode
 * it. A stem's index is the key throughout: it numbers the worker jobs and finds the stem's
 * measurement and its output file. Between the passes the measurements are folded into one record
 * per track, so that its files share one length, one gain and one set of loudness values. Which
 * family sounds is static state in FamilyMix, so each job sets it before it renders.
 */
#include "export/StemExporter.h"

#include "export/ExportFileNames.h"
#include "export/ExportWorkerEvents.h"
#include "export/ExportedFile.h"
#include "export/Loudness.h"
#include "export/TrackMeasure.h"
#include "export/WorkerProcesses.h"
#include "player/TrackMixNames.h"
#include "sound/FamilyMix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// After the mix's last sound, what its gating blocks still reach into.
constexpr std::size_t kLoudnessTailFrames = 22050;

// Leaves the family mix as it found no one: cleared.
class ClearedMix {
public:
    ClearedMix() { FamilyMix::Clear(); }
    // Also runs when Run leaves by an exception, so no solo outlives an export that failed.
    ~ClearedMix() { FamilyMix::Clear(); }
    ClearedMix(const ClearedMix&) = delete;
    ClearedMix& operator=(const ClearedMix&) = delete;
};

// One file of a track: the mix (no family), or a family alone.
struct Stem {
    std::size_t track = 0;
    std::optional<std::string> family;
    std::string file; // without the extension
    std::string title;
};

// The frames up to the last that is not digital silence, counted as they pass.
class Sounding {
public:
    // Takes interleaved stereo, so the span must hold whole frames. With 100 frames seen, a block
    // of 4 whose last non-zero sample is at i = 4 gives 100 + 2 + 1 = 103, while seen_ goes on to
    // 104.
    void Add(std::span<const std::int16_t> frames) {
        for (std::size_t i = 0; i < frames.size(); i += 2) {
            if (frames[i] != 0 || frames[i + 1] != 0) {
                sounding_ = seen_ + i / 2 + 1;
            }
        }
        seen_ += frames.size() / 2;
    }
    std::uint64_t Frames() const { return sounding_; }

private:
    std::uint64_t seen_ = 0;
    std::uint64_t sounding_ = 0;
};

// What the files of a track share: their length and the mix's loudness values.
struct StemTrack {
    std::uint64_t frames = 0; // up to the last frame any of its stems sounds
    double loudness = 0;      // of the mix, after the gain
    double scale = 1;
    double peak = 0; // of the mix, after the gain
};

} // namespace

StemExporter::StemExporter(TSoundPlayer& Player, MainThreadQueue& MainThread,
                           ExportSettings Settings)
    : player_(Player), settings_(std::move(Settings)), renderer_(Player, MainThread, settings_) {}

std::vector<ExportedTrack> StemExporter::Run(std::span<const ExportTrack> Tracks,
                                             ExportObserver& Observer) {
    const ClearedMix cleared;
    const auto count = Tracks.size();
    std::vector<Stem> stems;
    for (std::size_t i = 0; i < count; ++i) {
        const auto folderName =
            fs::path(ExportFileName(i + 1, count, Tracks[i].name, settings_.format)).stem();
        // The mix goes in before its families, so a stem's distance from its mix is 0 for the mix
        // and 1, 2 and so on for the families. The encoding pass counts on this order.
        stems.push_back({i, std::nullopt, folderName.string(), Tracks[i].name});
        for (const auto& family : TrackMixNames(player_, Tracks[i].id)) {
            stems.push_back(
                {i, family, SafeFileName(family), Tracks[i].name + " (" + family + ")"});
        }
    }
    const auto nameOf = [&](std::string what) {
        // The text is moved into the returned function because the parameter ends with this call;
        // stems is only referred to and must outlive the run. A result reads "rendering track 3
        // (Name)".
        return [&stems, what = std::move(what)](std::size_t index) {
            const auto& stem = stems[index];
            return what + " " + std::to_string(stem.track + 1) +
                   (stem.family ? " (" + *stem.family + ")" : std::string());
        };
    };
    // A worker plays the stem's family alone, or the whole mix.
    const auto solo = [&stems](std::size_t index) {
        // Cleared first, so that a solo set earlier can't mute parts of this stem; a mix needs
        // nothing more.
        FamilyMix::Clear();
        if (stems[index].family) {
            FamilyMix::SetSoloed(*stems[index].family, true);
        }
    };

    const auto trackOf = [&stems](std::size_t index) { return stems[index].track; };

    // Measuring: every stem's sounding length; the mix's loudness and peaks.
    std::vector<TrackMeasure> measured(stems.size());
    {
        ExportWorkerEvents events(Observer, count, false, trackOf,
                                  [&](std::size_t index, const std::string& result) {
                                      // The measurement comes back from the worker as text and is
                                      // stored by stem index, so the order in which jobs finish
                                      // doesn't matter.
                                      measured[index] = TrackMeasure::Of(result);
                                  });
        WorkerProcesses::Run(
            WorkerProcesses::InOrder(stems.size()), settings_.jobs, nameOf("rendering track"),
            [&](std::size_t index, const WorkerReport& report) {
                solo(index);
                const bool mix = !stems[index].family;
                TrackMeasure measure;
                Sounding sounding;
                LoudnessMeter meter(settings_.normalize ? LoudnessMeter::Peak::True
                                                        : LoudnessMeter::Peak::None);
                measure.cut = renderer_.Render(
                    Tracks[stems[index].track],
                    [&](std::span<const std::int16_t> frames) {
                        sounding.Add(frames);
                        // Only the mix is metered. A family's peak and blocks stay unset, and
                        // later code reads those values through mixOf alone.
                        if (mix) {
                            meter.Add(frames);
                            measure.NotePeak(frames);
                        }
                    },
                    [&report](std::uint64_t frames) { report.Progress(frames); });
                // Silence at the end of the render is left out here; the encoding pass puts back
                // as much as the track's common length needs.
                measure.frames = sounding.Frames();
                if (mix) {
                    // The files go on in silence while another stem sounds.
                    const std::array<std::int16_t, 2 * kLoudnessTailFrames> silence{};
                    meter.Add(silence);
                    measure.truePeak = settings_.normalize ? meter.TruePeak() : 0;
                    measure.blocks = meter.BlockEnergies();
                }
                return measure.Serialized();
            },
            events);
    }

    std::vector<StemTrack> tracks(count);
    for (std::size_t i = 0; i < stems.size(); ++i) {
        auto& track = tracks[stems[i].track];
        // The longest stem decides: a mix sounding for 90000 frames and a family for 90400 give
        // 90400 for all files of the track.
        track.frames = std::max(track.frames, measured[i].frames);
    }
    std::vector<std::size_t> mixOf(count);
    for (std::size_t i = 0; i < stems.size(); ++i) {
        if (!stems[i].family) {
            mixOf[stems[i].track] = i;
        }
    }
    for (std::size_t t = 0; t < count; ++t) {
        auto& track = tracks[t];
        const auto& mix = measured[mixOf[t]];
        // Blocks past the common length came from the added silence and are dropped. The minimum
        // matters because first() must not be asked for more blocks than there are.
        const auto blocks =
            std::span(mix.blocks)
                .first(std::min(mix.blocks.size(), LoudnessMeter::BlocksWithin(track.frames)));
        const double loudness = LoudnessMeter::Gated(blocks);
        const double gain = NormalizingGain(settings_, loudness, mix.truePeak);
        track.scale = GainOf(gain);
        // The gain adds to the loudness but multiplies the peak as a factor: a loudness of -20
        // with a gain of 2 is noted as -18.
        track.loudness = loudness + gain;
        track.peak = mix.peak * track.scale;
    }

    // Encoding, the longest tracks first; a track's files are renamed together.
    std::vector<AtomicFile> files;
    std::vector<std::size_t> left(count);
    for (const auto& stem : stems) {
        const auto folder = fs::path(settings_.folder) /
                            fs::path(ExportFileName(stem.track + 1, count, Tracks[stem.track].name,
                                                    settings_.format))
                                .stem();
        // Called once per stem, so the folder often exists already, which is no error.
        fs::create_directories(folder);
        files.push_back(
            ExportingFile(folder / (stem.file + "." + std::string(ExtensionOf(settings_.format)))));
        ++left[stem.track];
    }
    auto order = WorkerProcesses::InOrder(stems.size());
    // Stems of one track have equal keys, and the stable sort keeps them in index order, mix
    // first.
    std::ranges::stable_sort(order, std::greater<>(),
                             [&](std::size_t i) { return tracks[stems[i].track].frames; });
    ExportWorkerEvents events(Observer, count, true, trackOf,
                              [&](std::size_t index, const std::string& /*result*/) {
                                  const auto track = stems[index].track;
                                  // Counts the track's unfinished files; with three stems it goes
                                  // 2, 1, 0, and only the last to finish commits them all. If one
                                  // fails, the count never reaches 0 and none is committed.
                                  if (--left[track] > 0) {
                                      return;
                                  }
                                  for (std::size_t i = 0; i < stems.size(); ++i) {
                                      if (stems[i].track == track) {
                                          files[i].Commit();
                                      }
                                  }
                              });
    WorkerProcesses::Run(
        order, settings_.jobs, nameOf("encoding track"),
        [&](std::size_t index, const WorkerReport& /*report*/) {
            solo(index);
            const auto& stem = stems[index];
            const auto& track = tracks[stem.track];
            // The mix's track values on every file: the stems keep their balance.
            auto tags = FileTags(settings_, stem.title, stem.track + 1, count);
            AddGainTags(tags, settings_.format, "TRACK", track.loudness, track.peak, 0);
            // The last option is the stem's distance from its mix, so it differs between the files
            // of one track.
            const auto writer = OpenAudioFile(
                settings_.format, files[index].Path().string(), tags,
                FileOptions(settings_, static_cast<std::uint32_t>(index - mixOf[stem.track])));
            ScaledWriter scaled(*writer, track.scale);
            std::uint64_t written = 0;
            const auto write = [&](std::span<const std::int16_t> frames) {
                // Never takes more than is left, so written can't pass track.frames and the
                // unsigned subtraction can't wrap. With 1000 frames left, a block of 4096 gives
                // 1000 and later blocks give none.
                const auto kept =
                    std::min<std::uint64_t>(frames.size() / 2, track.frames - written);
                scaled.Write(frames.first(2 * kept));
                written += kept;
            };
            renderer_.Render(Tracks[stem.track], write, [](std::uint64_t /*frames*/) {});
            const std::array<std::int16_t, 2 * kLoudnessTailFrames> silence{};
            // Pads a stem that rendered short. With 30000 frames missing, the first round writes
            // 22050 and the second is cut to 7950.
            while (written < track.frames) {
                write(silence);
            }
            writer->Finish();
            return std::string();
        },
        events);

    std::vector<ExportedTrack> exported;
    for (std::size_t t = 0; t < count; ++t) {
        const auto& mix = measured[mixOf[t]];
        // The length is the one shared by all the track's files, while the cut is the mix's own.
        exported.push_back({Tracks[t].name, files[mixOf[t]].Final().string(), tracks[t].frames,
                            tracks[t].loudness, mix.cut});
    }
    return exported;
}

} // namespace vorlane

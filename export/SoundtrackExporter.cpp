/*
 * Turns a list of tracks into audio files, a playlist and an optional cover, with the rendering
 * done in worker processes and the bookkeeping in the parent. Run picks one of two paths: measure
 * every track, derive the album's gains and loudness, then render again and encode; or encode and
 * measure in a single pass, adding loudness tags afterwards where the format takes them. Both
 * passes go through RunTracks, and workers hand their results back as serialized TrackMeasure
 * strings. AlbumOf joins the passes: it turns the measures into the scales and loudness values
 * that encoding and tagging read, so it must run before either uses them.
 */
#include "export/SoundtrackExporter.h"

#include "audio/output/AudioOutput.h"
#include "export/EstimatedOrder.h"
#include "export/ExportFileNames.h"
#include "export/ExportWorkerEvents.h"
#include "export/ExportedFile.h"
#include "export/GainTags.h"
#include "export/Loudness.h"
#include "export/OutputFile.h"
#include "export/WorkerProcesses.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace vorlane {

// A track as it will be written, after any normalising gain.
struct SoundtrackExporter::Scaled {
    // A linear factor for samples, not decibels: 1 leaves the track as rendered.
    double scale = 1;
    double loudness = 0;
    // The peak after scaling: a track peaking at 0.8 with a scale of 0.5 has 0.4 here.
    double peak = 0;
};

// What the tags and the gain of every track need, once every track is measured.
struct SoundtrackExporter::Album {
    // Tells Encode that tracks is filled, so that it may take a scale and loudness tags from it.
    // Run sets it before the measuring pass, to choose that pass, and fills tracks before encoding
    // starts.
    bool measured = false;
    // In list order, whatever order the workers ran in. Empty when nothing was measured before
    // encoding.
    std::vector<Scaled> tracks;
    double loudness = 0;
    double peak = 0;
};

// The renderer is given the member settings_, since Settings has been moved from by then. This
// needs settings_ declared ahead of renderer_, as members are built in declaration order.
SoundtrackExporter::SoundtrackExporter(TSoundPlayer& Player, MainThreadQueue& MainThread,
                                       ExportSettings Settings)
    : settings_(std::move(Settings)), renderer_(Player, MainThread, settings_) {}

std::vector<ExportedTrack> SoundtrackExporter::Run(std::span<const ExportTrack> Tracks,
                                                   ExportObserver& Observer) {
    const std::filesystem::path folder(settings_.folder);
    std::filesystem::create_directories(folder);
    RemoveStaleTemporaries(folder);
    const auto count = Tracks.size();

    std::vector<TrackMeasure> measured(count);
    Album album;
    // FLAC and Opus keep room to add the loudness tags (and Opus its header's
    // gain) when all is encoded; WAV keeps none.
    const bool retag =
        (settings_.format == AudioFormat::Flac || settings_.format == AudioFormat::Opus) &&
        !settings_.normalize;
    // Normalising needs the loudness before the first sample is written, so it forces the
    // measuring pass. FLAC and Opus without it are tagged afterwards, and plain WAV gets no
    // loudness tags, so these take one pass.
    album.measured = !retag && (settings_.format != AudioFormat::Wav || settings_.normalize);
    auto order = WorkerProcesses::InOrder(count);
    if (album.measured) {
        ExportWorkerEvents events(Observer, count, false, std::identity(),
                                  [&](std::size_t index, const std::string& result) {
                                      measured[index] = TrackMeasure::Of(result);
                                  });
        RunTracks(
            Tracks, order, false, TrackJob("rendering track"),
            [&](std::size_t index, const WorkerReport& report) {
                // The worker is a process of its own, so writing to measured here would not reach
                // the parent. The result travels as a string and is stored by the handler above.
                return Measure(Tracks[index],
                               [&report](std::uint64_t frames) { report.Progress(frames); })
                    .Serialized();
            },
            events);
        album = AlbumOf(measured);
        // The longest first, so that the last to finish are short.
        std::ranges::stable_sort(order, std::greater<>(),
                                 [&](std::size_t i) { return measured[i].frames; });
    }

    // Indexed by track like measured and encoded, not by position in order, so sorting the jobs
    // changes neither file names nor numbers.
    std::vector<AtomicFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        files.push_back(
            ExportingFile(folder / ExportFileName(i + 1, count, Tracks[i].name, settings_.format)));
    }
    std::vector<TrackMeasure> encoded(count);
    ExportWorkerEvents events(
        Observer, count, true, std::identity(), [&](std::size_t index, const std::string& result) {
            encoded[index] = TrackMeasure::Of(result);
            // The scale and the tags came from the first render. Another length means other audio,
            // to which they would not apply, so the export stops before this file is committed.
            if (album.measured && encoded[index].frames != measured[index].frames) {
                throw std::logic_error("track " + std::to_string(index + 1) +
                                       " rendered to another length the second time");
            }
            if (!retag) {
                files[index].Commit();
            }
        });
    RunTracks(
        Tracks, order, album.measured, TrackJob("encoding track"),
        [&](std::size_t index, const WorkerReport& /*report*/) {
            return Encode(index, Tracks, album, files[index].Path()).Serialized();
        },
        events);
    if (retag) {
        album = AlbumOf(encoded);
        for (std::size_t i = 0; i < count; ++i) {
            AudioTags tags;
            // A copy for each track, because AddLoudnessTags stores the output gain in it. The
            // tags start empty: only the loudness values are added to what Encode already wrote.
            auto options = settings_.file;
            AddLoudnessTags(tags, i, album, options);
            if (settings_.format == AudioFormat::Opus) {
                AddOpusGains(files[i].Path().string(), options.opusOutputGain, tags);
            } else {
                AddFlacTags(files[i].Path().string(), tags);
            }
            // Committed only now, so that a file does not take its final name before its loudness
            // tags are in.
            files[i].Commit();
        }
    }

    std::vector<ExportedTrack> exported;
    for (std::size_t i = 0; i < count; ++i) {
        // Only the single pass without later tagging leaves album.tracks empty. The loudness then
        // comes from the blocks measured while encoding, unscaled just like the file.
        const double loudness = album.tracks.empty() ? LoudnessMeter::Gated(encoded[i].blocks)
                                                     : album.tracks[i].loudness;
        exported.push_back({Tracks[i].name, files[i].Final().string(), encoded[i].frames, loudness,
                            encoded[i].cut});
    }
    WriteCoverAndPlaylist(exported);
    return exported;
}

// Runs one job per track. When lengths are unknown and tracks have to wait for a worker, an extra
// job estimates the waiting ones. For 10 tracks and a width of 4, the last 6 of order are
// estimated, and the extra job has index 10, which no track uses.
void SoundtrackExporter::RunTracks(std::span<const ExportTrack> tracks,
                                   std::span<const std::size_t> order, bool lengthsKnown,
                                   const WorkerProcesses::JobName& name,
                                   const WorkerProcesses::Job& job, WorkerEvents& events) {
    const auto count = tracks.size();
    const auto width = settings_.jobs;
    // With one worker, or one for each track, the order changes nothing.
    if (lengthsKnown || settings_.cycles || width <= 1 || width >= count) {
        WorkerProcesses::Run(order, width, name, job, events);
        return;
    }
    // The first jobs start at once; the estimator runs beside them, for the rest.
    const std::vector<std::size_t> waiting(order.begin() + static_cast<std::ptrdiff_t>(width),
                                           order.end());
    EstimatedOrder estimated(events, count, waiting);
    std::vector<std::size_t> jobs{count};
    jobs.insert(jobs.end(), order.begin(), order.end());
    WorkerProcesses::Run(
        jobs, width,
        [&](std::size_t index) {
            return index == count ? std::string("estimating the tracks' lengths") : name(index);
        },
        [&](std::size_t index, const WorkerReport& report) {
            if (index != count) {
                return job(index, report);
            }
            return EstimateLengths(tracks, waiting, report);
        },
        estimated, 1);
}

// Reports one number per track, in the order of which. A report carries no track index, so its
// position alone tells which track it belongs to.
std::string SoundtrackExporter::EstimateLengths(std::span<const ExportTrack> tracks,
                                                std::span<const std::size_t> which,
                                                const WorkerReport& report) {
    for (const auto track : which) {
        std::optional<std::uint64_t> estimate;
        try {
            estimate = renderer_.Estimate(tracks[track]);
        } catch (const std::exception&) {
            // Stops instead of skipping the track: leaving out one report would shift all later
            // estimates by one track.
            break; // its own job fails and names it; the rest wait unestimated
        }
        // A track without an estimate still reports, as 0, to keep the positions aligned. The call
        // stays outside the try block, so an exception from reporting is not taken for a failed
        // estimate.
        report.Progress(estimate.value_or(0));
    }
    return {};
}

TrackMeasure SoundtrackExporter::Measure(const ExportTrack& track,
                                         const std::function<void(std::uint64_t)>& progress) {
    TrackMeasure measured;
    // The true peak only serves to limit the normalising gain, so it is not computed otherwise.
    const bool truePeak = settings_.normalize;
    LoudnessMeter meter(truePeak ? LoudnessMeter::Peak::True : LoudnessMeter::Peak::None);
    ShapedEnd shaped([&](std::span<const std::int16_t> frames) {
        meter.Add(frames);
        measured.NotePeak(frames);
    });
    // The worker ends after this track: nothing to stop or drain.
    measured.cut = renderer_.Render(
        track, [&shaped](std::span<const std::int16_t> frames) { shaped.Add(frames); }, progress);
    // Releases the frames held back for shaping the end. Before this the meter and the frame count
    // lack the track's tail, so all results are read after it.
    shaped.Finish();
    measured.frames = shaped.Frames();
    measured.truePeak = truePeak ? meter.TruePeak() : 0;
    measured.blocks = meter.BlockEnergies();
    return measured;
}

SoundtrackExporter::Album
SoundtrackExporter::AlbumOf(const std::vector<TrackMeasure>& measured) const {
    Album album;
    album.measured = true;
    std::vector<double> blocks;
    // Tracks that come from Encode carry no true peak. That does no harm, as they get here only
    // without normalising, where the gain is 0 whatever the peak.
    for (const auto& track : measured) {
        const double scale =
            GainOf(NormalizingGain(settings_, LoudnessMeter::Gated(track.blocks), track.truePeak));
        // Gating makes loudness not quite follow the gain: gate the scaled blocks.
        album.tracks.push_back(
            {scale, LoudnessMeter::Gated(track.blocks, scale * scale), track.peak * scale});
        for (const double energy : track.blocks) {
            // Energy goes with the square of the amplitude: a scale of 0.5 turns a block of 0.04
            // into 0.01.
            blocks.push_back(energy * scale * scale);
        }
        album.peak = std::max(album.peak, album.tracks.back().peak);
    }
    // Gates the blocks of all tracks together, as if the album were one recording, so a long track
    // weighs more than a short one. Averaging the track values would give another result.
    album.loudness = LoudnessMeter::Gated(blocks);
    return album;
}

// Needs an album made by AlbumOf, as it indexes its tracks. For Opus it also changes options, so
// it must run before the file is opened with them.
void SoundtrackExporter::AddLoudnessTags(AudioTags& tags, std::size_t index, const Album& album,
                                         AudioFileOptions& options) const {
    const auto& track = album.tracks[index];
    std::int32_t output = 0;
    if (settings_.format == AudioFormat::Opus) {
        // The album's gain goes into the header, which every decoder applies,
        // unless the samples already are at the loudness asked for.
        output = settings_.normalize || !std::isfinite(album.loudness)
                     ? 0
                     : std::clamp(OpusGainOf(album.loudness), -32768, 32767);
        options.opusOutputGain = static_cast<std::int16_t>(output);
    }
    // In Opus the track and album gains apply on top of the header's output gain, so both calls
    // are told what it already does. For other formats it is 0.
    AddGainTags(tags, settings_.format, "TRACK", track.loudness, track.peak, output);
    AddGainTags(tags, settings_.format, "ALBUM", album.loudness, album.peak, output);
}

TrackMeasure SoundtrackExporter::Encode(std::size_t index, std::span<const ExportTrack> tracks,
                                        const Album& album, const std::filesystem::path& file) {
    auto options = FileOptions(settings_, static_cast<std::uint32_t>(index));
    auto tags = FileTags(settings_, tracks[index].name, index + 1, tracks.size());
    if (album.measured) {
        AddLoudnessTags(tags, index, album, options);
    }
    const auto writer = OpenAudioFile(settings_.format, file.string(), tags, options);
    // Without a measuring pass album.tracks is empty and must not be indexed. The scale is then 1,
    // so the meter below, which gets the frames before scaling, still measures what is written.
    ScaledWriter scaled(*writer, album.measured ? album.tracks[index].scale : 1);
    // Without the measuring pass, the track is measured here.
    std::optional<LoudnessMeter> meter;
    TrackMeasure encoded;
    if (!album.measured) {
        meter.emplace(LoudnessMeter::Peak::None);
    }
    ShapedEnd shaped([&](std::span<const std::int16_t> frames) {
        scaled.Write(frames);
        if (meter) {
            meter->Add(frames);
            encoded.NotePeak(frames);
        }
    });
    encoded.cut = renderer_.Render(
        tracks[index], [&shaped](std::span<const std::int16_t> frames) { shaped.Add(frames); },
        [](std::uint64_t /*frames*/) {});
    // This order matters: finishing the shaping sends the last frames through the writer, which
    // must still be open for them.
    shaped.Finish();
    writer->Finish();
    encoded.frames = shaped.Frames();
    if (meter) {
        encoded.blocks = meter->BlockEnergies();
    }
    return encoded;
}

// Expects the tracks in playing order, as Run lists them.
void SoundtrackExporter::WriteCoverAndPlaylist(const std::vector<ExportedTrack>& exported) const {
    const std::filesystem::path folder(settings_.folder);
    if (settings_.cover) {
        auto cover = ExportingFile(folder / kCoverFileName);
        OutputFile file(cover.Path().string());
        file.Write(settings_.cover->png.data(), settings_.cover->png.size());
        file.Close();
        cover.Commit();
    }
    auto playlist = ExportingFile(folder / (SafeFileName(settings_.album) + ".m3u8"));
    std::ostringstream text;
    text << "#EXTM3U\n";
    for (const auto& track : exported) {
        // Whole seconds, halves rounded away from zero: a track of 90.5 seconds is listed as 91.
        // The entry below is a bare file name, so the playlist still works when the folder is
        // moved.
        text << "#EXTINF:" << std::llround(static_cast<double>(track.frames) / audio::kOutputRate)
             << ',' << settings_.artist << " - " << track.name << '\n'
             << std::filesystem::path(track.file).filename().string() << '\n';
    }
    OutputFile file(playlist.Path().string());
    const auto bytes = text.str();
    file.Write(bytes.data(), bytes.size());
    // Closed before the commit, so that the playlist is complete when it takes its final name.
    file.Close();
    playlist.Commit();
}

} // namespace vorlane

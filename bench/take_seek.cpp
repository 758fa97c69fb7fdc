// Seeking 1, 5 and 30 minutes into a take of the demo's fullest track, without
// Auto advance (it never ends), from its start: the engine runs dry up to half
// a second before the frame, then renders unheard. Goal: at most 100 ms for 5
// minutes on 2 cores. The counter "traceKBPerHour" is what the take's trace
// costs in memory per hour of play (goal at most 1 MB). BM_SeekStepDemoTake: a
// 10 s step ahead at that minute (the seek keys). BM_SeekBackDemoTake: a
// minute back from that minute and one (the take replayed from its start).
// BM_FindEndDemoTake: the dry run that finds where the track ends under Auto
// advance, and the take started again, as the window does at each start; with
// Arg 1 the decoded cache is emptied before each, as in a process that has not
// played the track's records yet (an exporter's fresh worker): a dry run moves
// on without decoding only through records the cache holds, so cold it
// decodes about all that the track plays (15 cores, load 3: warm 1.3 ms,
// cold 45 ms for the 59 s take, three quarters of its render's 59 ms).
// BM_EstimateDemoAlbum: every demo track's length estimated as an export's
// worker does (TrackRenderer::Estimate: a dry run in which each record is
// silence of its stated length, nothing decoded), first in a fresh process
// (each record's header read once), then again.
#include "audio/Random.h"
#include "audio/output/AudioOutput.h"
#include "cli/TrackRunner.h"
#include "export/TrackRenderer.h"
#include "player/SoundPlayer.h"
#include "player/SoundPlayerTarget.h"
#include "player/Soundtrack.h"
#include "player/Transport.h"
#include "sound/AutoAdvance.h"
#include "tools/demo/DemoSoundtrack.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vorlane {
namespace {

const std::string& DemoArchive() {
    static const std::string path = [] {
        const auto folder = std::filesystem::temp_directory_path() / "vorlane-bench-take-seek";
        std::filesystem::create_directories(folder);
        auto file = (folder / "sound.vlb").string();
        const auto bytes = tools::BuildDemoArchive(tools::DemoSize::Full);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        "vorlane-bench-take-seek");
        });
        return file;
    }();
    return path;
}

struct Loaded {
    explicit Loaded(const std::string& path) {
        sounds.OpenAndLoad(path, [] {});
    }
    Soundtrack sounds{audio::kDeviceOffline};
    TSoundPlayer& player = sounds.Player();
};

struct DemoTake {
    DemoTake() : target(loaded.player), transport(target) {
        SeedRandom(1);
        transport.Start("TO_1A_Full", 0.0F);
    }
    ~DemoTake() { transport.Stop(); }
    DemoTake(const DemoTake&) = delete;
    DemoTake& operator=(const DemoTake&) = delete;

    Loaded loaded{DemoArchive()};
    SoundPlayerTarget target;
    Transport transport;
};

constexpr std::uint64_t kMinute = std::uint64_t{60} * audio::kOutputRate;

void BM_SeekDemoTake(benchmark::State& state) {
    const auto minutes = static_cast<std::uint64_t>(state.range(0));
    DemoTake take;
    for (auto _ : state) {
        state.PauseTiming();
        take.transport.Seek(0); // back at its start
        state.ResumeTiming();
        if (!take.transport.Seek(minutes * kMinute)) {
            state.SkipWithError("the engine cannot seek");
            break;
        }
    }
    const auto hours = static_cast<double>(minutes) / 60.0;
    state.counters["traceKBPerHour"] =
        static_cast<double>(take.transport.Trace()->Bytes()) / 1024.0 / hours;
}
BENCHMARK(BM_SeekDemoTake)->Arg(1)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_SeekStepDemoTake(benchmark::State& state) {
    DemoTake take;
    take.transport.Seek(static_cast<std::uint64_t>(state.range(0)) * kMinute);
    for (auto _ : state) {
        take.transport.Seek(take.transport.Position() + 10 * audio::kOutputRate);
    }
}
BENCHMARK(BM_SeekStepDemoTake)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_SeekBackDemoTake(benchmark::State& state) {
    const auto minutes = static_cast<std::uint64_t>(state.range(0));
    DemoTake take;
    for (auto _ : state) {
        state.PauseTiming();
        take.transport.Seek((minutes + 1) * kMinute);
        state.ResumeTiming();
        take.transport.Seek(minutes * kMinute);
    }
}
BENCHMARK(BM_SeekBackDemoTake)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond);

// The decoded cache's budget at start.
constexpr std::size_t kCacheBudget = std::size_t{64} << 20U;

void BM_FindEndDemoTake(benchmark::State& state) {
    Loaded loaded{DemoArchive()};
    SoundPlayerTarget target(loaded.player);
    Transport transport(target);
    AutoAdvance = true;
    const bool cold = state.range(0) == 1;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            audio::SetDecodedCacheBudget(0);
            audio::SetDecodedCacheBudget(kCacheBudget);
            state.ResumeTiming();
        }
        SeedRandom(1);
        transport.Start("TO_1A_Full", 0.0F);
        transport.FindEnd();
        if (!transport.EndFrame()) {
            state.SkipWithError("no end found");
            break;
        }
    }
    state.counters["takeSeconds"] =
        static_cast<double>(transport.EndFrame().value_or(0)) / audio::kOutputRate;
    transport.Stop();
    AutoAdvance = false;
}
BENCHMARK(BM_FindEndDemoTake)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EstimateDemoAlbum(benchmark::State& state) {
    Loaded loaded{DemoArchive()};
    const ExportSettings settings;
    TrackRenderer renderer(loaded.player, loaded.sounds.Queue(), settings);
    const auto ids = cli::ResolveTracks(loaded.player, {});
    double seconds = 0;
    for (auto _ : state) {
        seconds = 0;
        for (const auto& id : ids) {
            seconds += static_cast<double>(renderer.Estimate({id, id, {}}).value_or(0)) /
                       audio::kOutputRate;
        }
    }
    state.counters["tracks"] = static_cast<double>(ids.size());
    state.counters["albumSeconds"] = seconds;
}
// The first pass reads every record's header; later ones know their lengths.
BENCHMARK(BM_EstimateDemoAlbum)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstimateDemoAlbum)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlane

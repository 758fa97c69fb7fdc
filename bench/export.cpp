// Export of the whole demo soundtrack to FLAC and to Opus, with one worker
// process and with two, in multiples of real time, beside what a user would do
// without it: render WAV files and encode them with ffmpeg. Goals: on two
// idle cores, -j 2 takes at most 0.6x the wall time of -j 1 (j1_over_j2 >=
// 1.67) and less than render + ffmpeg (vs_render_ffmpeg > 1). CPU seconds
// (this process and the waited-for children: workers, ffmpeg) are shown
// beside wall seconds, since on a busy machine only they compare.
// Each runs once; they run in order and later ones read the earlier results.
#include "cli/Command.h"
#include "tools/demo/DemoSoundtrack.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vorlane {
namespace {

namespace fs = std::filesystem;

struct Workspace {
    fs::path folder;
    std::string archive;
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "vorlane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder = pattern;
        archive = (folder / "sound.vlb").string();
        const auto bytes = tools::BuildDemoArchive(tools::DemoSize::Full);
        std::ofstream(archive, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~Workspace() { fs::remove_all(folder); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
};

Workspace& Work() {
    static Workspace work;
    return work;
}

struct Seconds {
    double wall = 0;
    double cpu = 0;
    Seconds operator+(const Seconds& other) const { return {wall + other.wall, cpu + other.cpu}; }
};

// Seconds of the steps run so far, and the audio they made.
Seconds renderSeconds;
double audioSeconds = 0;
std::map<std::string, Seconds> ffmpegSeconds;
std::map<std::string, Seconds> exportOneWorker;

double CpuSeconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        for (const auto& time : {usage.ru_utime, usage.ru_stime}) {
            total += static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
        }
    }
    return total;
}

template <typename Step> Seconds Timed(Step step) {
    const auto cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    step();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            CpuSeconds() - cpu};
}

void Report(benchmark::State& state, const Seconds& seconds) {
    state.counters["wall_s"] = seconds.wall;
    state.counters["cpu_s"] = seconds.cpu;
    state.counters["x_realtime"] = audioSeconds / seconds.wall;
    std::array<double, 1> load{};
    getloadavg(load.data(), 1);
    state.counters["load"] = load[0];
}

std::string RunCli(const std::vector<std::string>& args, benchmark::State& state) {
    std::ostringstream out;
    std::ostringstream err;
    if (cli::Run(args, out, err) != 0) {
        state.SkipWithError(err.str().c_str());
    }
    return out.str();
}

void BM_RenderWav(benchmark::State& state) {
    const auto folder = (Work().folder / "wav").string();
    for (auto _ : state) {
        fs::remove_all(folder);
        renderSeconds = Timed([&] {
            RunCli({"render", Work().archive, "--auto-advance", "-o", folder}, state);
        });
    }
    std::uintmax_t bytes = 0;
    for (const auto& file : fs::directory_iterator(folder)) {
        bytes += file.file_size() - 44;
    }
    audioSeconds = static_cast<double>(bytes) / 4 / 44100;
    state.counters["audio_s"] = audioSeconds;
    Report(state, renderSeconds);
}
BENCHMARK(BM_RenderWav)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// One ffmpeg process per file, as a user's loop would run it.
void Ffmpeg(benchmark::State& state, const std::string& format, const std::string& codec) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const auto out = Work().folder / ("ffmpeg-" + format);
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        ffmpegSeconds[format] = Timed([&] {
            for (const auto& file : fs::directory_iterator(Work().folder / "wav")) {
                const auto target = out / file.path().stem().concat("." + format);
                const auto command = "ffmpeg -nostdin -loglevel error -y -i '" +
                                     file.path().string() + "' " + codec + " '" + target.string() +
                                     "'";
                if (std::system(command.c_str()) != 0) {
                    state.SkipWithError("ffmpeg failed");
                }
            }
        });
    }
    Report(state, ffmpegSeconds[format]);
    const auto both = renderSeconds + ffmpegSeconds[format];
    state.counters["with_render_wall_s"] = both.wall;
    state.counters["with_render_cpu_s"] = both.cpu;
}
void BM_FfmpegFlac(benchmark::State& state) {
    Ffmpeg(state, "flac", "-c:a flac");
}
void BM_FfmpegOpus(benchmark::State& state) {
    Ffmpeg(state, "opus", "-c:a libopus -b:a 160k");
}
BENCHMARK(BM_FfmpegFlac)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegOpus)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void Export(benchmark::State& state, const std::string& format) {
    const auto jobs = std::to_string(state.range(0));
    const auto folder = (Work().folder / ("export-" + format + "-" + jobs)).string();
    Seconds seconds;
    for (auto _ : state) {
        fs::remove_all(folder);
        seconds = Timed([&] {
            RunCli({"export", Work().archive, "-o", folder, "--format", format, "-j", jobs}, state);
        });
    }
    Report(state, seconds);
    if (ffmpegSeconds.contains(format)) {
        const auto both = renderSeconds + ffmpegSeconds[format];
        state.counters["vs_render_ffmpeg"] = both.wall / seconds.wall;
        state.counters["cpu_vs_render_ffmpeg"] = seconds.cpu / both.cpu;
    }
    if (jobs == "1") {
        exportOneWorker[format] = seconds;
    } else if (exportOneWorker.contains(format)) {
        state.counters["j1_over_j2"] = exportOneWorker[format].wall / seconds.wall;
    }
}
void BM_ExportFlac(benchmark::State& state) {
    Export(state, "flac");
}
void BM_ExportOpus(benchmark::State& state) {
    Export(state, "opus");
}
BENCHMARK(BM_ExportFlac)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ExportOpus)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace vorlane

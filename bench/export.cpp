// Export of the whole demo soundtrack to FLAC and to Opus, in multiples of
// real time, beside what a user would do without it: render WAV files and
// encode them with ffmpeg. Goal: the export is no slower than render + ffmpeg
// together (vs_render_ffmpeg >= 1; it also measures loudness and tags).
// Each runs once; they run in order and the export reads the earlier results.
#include "cli/Command.h"
#include "tools/demo/DemoSoundtrack.h"

#include <benchmark/benchmark.h>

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

// Wall seconds of the steps run so far, and the audio they made.
double renderSeconds = 0;
double audioSeconds = 0;
std::map<std::string, double> ffmpegSeconds;

template <typename Step> double Timed(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    state.counters["x_realtime"] = audioSeconds / renderSeconds;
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
    state.counters["x_realtime"] = audioSeconds / ffmpegSeconds[format];
    state.counters["x_realtime_with_render"] =
        audioSeconds / (renderSeconds + ffmpegSeconds[format]);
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
    const auto folder = (Work().folder / ("export-" + format)).string();
    double seconds = 0;
    for (auto _ : state) {
        fs::remove_all(folder);
        seconds = Timed([&] {
            RunCli({"export", Work().archive, "-o", folder, "--format", format}, state);
        });
    }
    state.counters["x_realtime"] = audioSeconds / seconds;
    if (ffmpegSeconds.contains(format)) {
        state.counters["vs_render_ffmpeg"] = (renderSeconds + ffmpegSeconds[format]) / seconds;
    }
}
void BM_ExportFlac(benchmark::State& state) {
    Export(state, "flac");
}
void BM_ExportOpus(benchmark::State& state) {
    Export(state, "opus");
}
BENCHMARK(BM_ExportFlac)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ExportOpus)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace vorlane

// Closing the window on a hand-edited or corrupted config.ini: reading the track
// list, then saving it, with N duplicate keys that the save removes (N lines of
// "SP_2=..." in [Tracks], as the default names are stored as no key at all).
// Goal: linear in the file's size; 60,000 duplicates (about 420 KB) well under
// a second.
// Starting and closing on a config.ini that names N tracks the player does not
// have (a million are 34 MB): goal under a second each for the million.
#include "archive/IniFile.h"
#include "player/TrackSettings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Scratch() {
    static const std::string folder = [] {
        std::string path =
            (std::filesystem::temp_directory_path() / "vorlane-bench-XXXXXX").string();
        if (::mkdtemp(path.data()) == nullptr) {
            std::abort();
        }
        std::atexit([] { std::filesystem::remove_all(Scratch()); });
        return path + "/";
    }();
    return folder;
}

void WriteDuplicates(const std::string& path, std::int64_t count) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "[Tracks]\n";
    for (std::int64_t i = 0; i < count; ++i) {
        file << "SP_2=Spiral\n";
    }
}

void BM_SaveWithDuplicateKeys(benchmark::State& state) {
    const auto path = Scratch() + "config.ini";
    for (auto _ : state) {
        state.PauseTiming();
        WriteDuplicates(path, state.range(0));
        state.ResumeTiming();
        vorlane::IniFile settings(path);
        auto list = vorlane::ReadTrackList(settings);
        list[11].Name = "SP_2"; // restored to its default name: every duplicate goes
        vorlane::WriteTrackList(settings, list);
        settings.UpdateFile();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 12);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveWithDuplicateKeys)
    ->Arg(30000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void WriteForeignTracks(const std::string& path, std::int64_t count) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "[Tracks]\n";
    for (std::int64_t i = 0; i < count; ++i) {
        file << "Track_" << 1000000 + i << "=A name of the track, " << i % 10 << "\n";
    }
    file << "[ItemIndex]\nSP_2=0\n";
}

// Start-up reads the list; closing reads the file again and saves the list.
void BM_StartWithForeignTracks(benchmark::State& state) {
    const auto path = Scratch() + "foreign.ini";
    WriteForeignTracks(path, state.range(0));
    for (auto _ : state) {
        const vorlane::IniFile settings(path);
        benchmark::DoNotOptimize(vorlane::ReadTrackList(settings));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StartWithForeignTracks)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_CloseWithForeignTracks(benchmark::State& state) {
    const auto path = Scratch() + "foreign.ini";
    for (auto _ : state) {
        state.PauseTiming();
        WriteForeignTracks(path, state.range(0));
        state.ResumeTiming();
        vorlane::IniFile settings(path);
        auto list = vorlane::ReadTrackList(settings);
        list[0].Name = "Renamed"; // a change, so that the file is written
        vorlane::WriteTrackList(settings, list);
        settings.UpdateFile();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CloseWithForeignTracks)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

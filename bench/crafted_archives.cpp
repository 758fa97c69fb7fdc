// Archives crafted to be large in one dimension (tools/writers/CraftedArchives.h),
// each at two sizes: the first-activation loading (open, scan, sound pack, banks,
// linking) must grow in proportion to the file, so the larger size takes about
// its size ratio longer, never its square. Counters: the file's bytes and the
// process's peak resident memory so far (run one benchmark per process, with
// --benchmark_filter, for each shape's own peak).
#include "audio/output/AudioOutput.h"
#include "player/SoundPlayer.h"
#include "player/Soundtrack.h"
#include "tools/writers/CraftedArchives.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vorlane {
namespace {

// Written once per shape and size; removed at exit.
std::string ArchiveFile(const std::string& name, const std::vector<std::byte>& bytes) {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorlane-crafted-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return std::filesystem::path(pattern);
    }();
    auto path = (folder / name).string();
    std::ofstream file(path, std::ios::binary);
    if (!file.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()))) {
        std::abort();
    }
    return path;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void LoadAsTheWindowDoes(benchmark::State& state, const std::string& name,
                         const std::function<std::vector<std::byte>()>& build) {
    const auto bytes = build();
    const auto path = ArchiveFile(name + "-" + std::to_string(state.range(0)) + ".vlb", bytes);
    for (auto _ : state) {
        Soundtrack sounds(audio::kDeviceOffline);
        benchmark::DoNotOptimize(sounds.OpenAndLoad(path, [] {}));
    }
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = PeakMegabytes();
}

void NestedFolders(benchmark::State& state) {
    LoadAsTheWindowDoes(state, "nested", [&] {
        return tools::NestedFoldersArchive(static_cast<std::size_t>(state.range(0)));
    });
}
BENCHMARK(NestedFolders)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void SilenceBank(benchmark::State& state) {
    LoadAsTheWindowDoes(state, "silence", [&] {
        return tools::SilenceBankArchive(static_cast<std::uint32_t>(state.range(0)));
    });
}
BENCHMARK(SilenceBank)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// Nodes and banks alike: the file grows with the count, the lists' content with its square.
void SharedBankList(benchmark::State& state) {
    LoadAsTheWindowDoes(state, "pack", [&] {
        const auto count = static_cast<std::size_t>(state.range(0));
        return tools::SharedBankListArchive(count, count);
    });
}
BENCHMARK(SharedBankList)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMillisecond);

// Members, over a tenth as many sounds.
void WideFamily(benchmark::State& state) {
    LoadAsTheWindowDoes(state, "family", [&] {
        const auto members = static_cast<std::size_t>(state.range(0));
        return tools::WideFamilyArchive(members, members / 10);
    });
}
BENCHMARK(WideFamily)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// Sounds and headers alike, all of one pair of ids.
void SharedIds(benchmark::State& state) {
    LoadAsTheWindowDoes(state, "ids", [&] {
        const auto count = static_cast<std::size_t>(state.range(0));
        return tools::SharedIdsArchive(count, count);
    });
}
BENCHMARK(SharedIds)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlane

// Opening a large archive (50,000 entries in 500 folders) and looking entries up.
// Goals: the whole open under 20 ms; one FindItem under 1 microsecond.
#include "archive/VlbFile.h"
#include "tools/writers/ArchiveWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTopFolders = 5;
constexpr int kFoldersEach = 100; // 500 folders
constexpr int kFilesEach = 100;   // 50,000 entries

// The writer and the lookups both build their names here, so the two cannot drift apart.
std::string FilePath(int top, int folder, int file) {
    return "area_" + std::to_string(top) + "/bank_" + std::to_string(folder) + "/sample_" +
           std::to_string(file) + ".ss0";
}

// Written once per run, removed at exit.
const std::string& ArchivePath() {
    // A function-local static: the first caller pays for building the archive, later ones just get
    // the path.
    static const std::string path = [] {
        std::string folder =
            (std::filesystem::temp_directory_path() / "vorlane-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so folder holds the real name from here on.
        if (::mkdtemp(folder.data()) == nullptr) {
            std::abort();
        }
        vorlane::tools::ArchiveWriter writer;
        for (int top = 0; top < kTopFolders; ++top) {
            for (int folder = 0; folder < kFoldersEach; ++folder) {
                for (int file = 0; file < kFilesEach; ++file) {
                    // The entries have no content, so the file consists of little more than its
                    // directory.
                    writer.AddFile(FilePath(top, folder, file), std::vector<std::byte>{});
                }
            }
        }
        writer.WriteTo(folder + "/sound.vlb");
        // Static because a handler for atexit cannot capture. It is constructed before the handler
        // is registered and is therefore destroyed only after the handler has run.
        static const std::string removeAtExit = folder;
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        return folder + "/sound.vlb";
    }();
    return path;
}

void BM_OpenArchive(benchmark::State& state) {
    // Fetched before the loop, so that writing the archive is not timed.
    const auto& path = ArchivePath();
    for (auto _ : state) {
        auto archive = std::make_unique<vorlane::TVLBFile>();
        archive->Open(path, "/sound", false);
        // Keeps the compiler from discarding the result of the open.
        benchmark::DoNotOptimize(archive->Root());
        if (!archive->LoadError().empty()) {
            state.SkipWithError(archive->LoadError().c_str());
        }
        state.PauseTiming(); // freeing the tree is not part of opening it
        archive.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = kTopFolders * kFoldersEach * kFilesEach;
}
BENCHMARK(BM_OpenArchive)->Unit(benchmark::kMillisecond);

// 100,000 lookups per iteration: absolute paths in mixed case, spread over the tree.
void BM_FindItem(benchmark::State& state) {
    vorlane::TVLBFile archive;
    // Opened once outside the loop, so only lookups are timed; the paths below start with the same
    // "/sound".
    archive.Open(ArchivePath(), "/sound", false);
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i) {
        // The multipliers make neighbouring lookups jump between folders: i = 3 gives
        // area_3/bank_21/sample_39.ss0.
        auto path =
            "/sound/" + FilePath(i % kTopFolders, (i * 7) % kFoldersEach, (i * 13) % kFilesEach);
        // Even entries get an upper-case extension of the same four characters, so half the
        // lookups succeed only if case is ignored.
        if (i % 2 == 0) {
            path.replace(path.size() - 4, 4, ".SS0");
        }
        paths.push_back(std::move(path));
    }
    constexpr int kLookups = 100000;
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            // The paths are built beforehand, so no string construction is timed; the index wraps
            // around after 1000.
            const auto* item = archive.FindItem(paths[static_cast<std::size_t>(i) % paths.size()]);
            if (item == nullptr) {
                state.SkipWithError("an entry was not found");
                break;
            }
            benchmark::DoNotOptimize(item);
        }
    }
    // Counts single lookups, so the reported rate is per item, not per batch.
    state.SetItemsProcessed(state.iterations() * kLookups);
}
// The time shown is for a whole batch: 1 microsecond per lookup corresponds to 100 ms here.
BENCHMARK(BM_FindItem)->Unit(benchmark::kMillisecond);

} // namespace

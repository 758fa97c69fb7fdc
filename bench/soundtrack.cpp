// The first-activation loading (open, scan, both bank selections, track-end
// binding) of the demo soundtrack and of a generated large archive (5,000
// sounds, 300 sequences, 200 banks), goal under 100 ms; and offline render
// speed of dense tracks in multiples of real time, goal at least 200x. Beside the
// loading, what an export worker pays instead for its clean engine: a fork of
// the loaded process.
#include "player/Soundtrack.h"
#include "audio/output/AudioOutput.h"
#include "player/SoundPlayer.h"
#include "sound/AutoAdvance.h"
#include "sound/MainThread.h"
#include "sound/TrackEnded.h"
#include "tools/demo/DemoSoundtrack.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/BankWriter.h"
#include "tools/writers/ObjectStreamWriter.h"
#include "tools/writers/SoundPackWriter.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vorlane {
namespace {

using tools::F32;
using tools::S32;

// The large archive's numbers depend on each other: LargeBank's id arithmetic covers every project
// sound just once because 200 banks / 10 projects * 25 headers = 500 = kSoundsEach. Change one of
// these and some sounds go unlinked, or headers name sounds that no project has.
constexpr int kProjects = 10;
constexpr int kSoundsEach = 500; // 5,000 project sounds
constexpr int kSequences = 300;
constexpr int kSequenceSounds = 3;
constexpr int kBanks = 200;
// Lies outside the ids 100 to 109 of the ten projects. Sound ids start at 0 in every project, so a
// header needs the pair of sound and project id: sound 7 exists in all ten projects and again
// here.
constexpr std::uint16_t kSequenceProject = 300;

// Each call gets a folder of its own, which lets several archives of one process share the name
// sound.vlb. A failure aborts, since a benchmark over a missing or short archive would measure
// nothing useful.
std::string TempArchive(std::string_view name, const std::vector<std::byte>& bytes) {
    std::string folder = (std::filesystem::temp_directory_path() / "vorlane-bench-XXXXXX").string();
    // mkdtemp replaces the six X's in the string's own buffer, so from here on folder holds the
    // real path.
    if (::mkdtemp(folder.data()) == nullptr) {
        std::abort();
    }
    auto path = folder + "/" + std::string(name);
    std::ofstream file(path, std::ios::binary);
    if (!file.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()))) {
        std::abort();
    }
    static std::vector<std::string> folders;
    // Registered once, at the first call, and after the static vector was constructed: exit undoes
    // things in reverse order, so the handler still finds the vector alive. Folders pushed later
    // are covered too, as the handler reads the list only when it runs.
    if (folders.empty()) {
        std::atexit([] {
            for (const auto& f : folders) {
                std::filesystem::remove_all(f);
            }
        });
    }
    folders.push_back(folder);
    return path;
}

tools::SoundRecipe Sound(std::string name, std::uint16_t id, std::uint16_t project) {
    return {.name = std::move(name),
            .soundId = id,
            .projectId = project,
            .values = {.volume = F32(0), .loopCount = S32(0)}};
}

// Interleaved 16-bit samples in the host's byte order, 2 * frames * channels bytes. The wave is a
// sawtooth from -6000 to 5999 whose step is seed + 7, so each seed sounds different but repeats
// exactly: with seed 0, sample 1000 is 7000 - 6000 = 1000.
std::vector<std::byte> Pcm(std::size_t frames, std::uint32_t channels, int seed) {
    std::vector<std::int16_t> samples(frames * channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>((static_cast<int>(i) * (seed + 7)) % 12000 - 6000);
    }
    std::vector<std::byte> bytes(2 * samples.size());
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Bank n links 25 sounds of project n % 10 and the sounds of a few sequences.
std::vector<std::byte> LargeBank(int n) {
    tools::BankWriter bank;
    std::vector<std::uint32_t> records;
    records.reserve(5);
    for (int r = 0; r < 5; ++r) {
        records.push_back(bank.Sample({.name = "r" + std::to_string(r), .dataSize = 400},
                                      Pcm(100, 2 - static_cast<std::uint32_t>(r % 2), r)));
    }
    const auto group = bank.Random(records);
    const int project = n % kProjects;
    for (int i = 0; i < 25; ++i) {
        // Banks that share a project differ in n / 10, which runs from 0 to 19, so their blocks of
        // 25 ids join up to 0 to 499. Bank 37, for example, links sounds 75 to 99 of project 107.
        const auto id = static_cast<std::uint16_t>((n / kProjects) * 25 + i);
        // Five of the 25 headers lead to the random group and the other twenty straight to records
        // 1 to 4, so loading meets both kinds of link.
        bank.Header(id, static_cast<std::uint16_t>(100 + project),
                    i % 5 == 0 ? group : records[i % 5]);
    }
    // Steps through the 900 sequence sounds 200 at a time, so that each is linked by just one
    // bank. Bank 0 takes 0, 200, 400, 600 and 800; bank 150 takes 150, 350, 550 and 750.
    for (int s = n; s < kSequences * kSequenceSounds; s += kBanks) {
        bank.Header(static_cast<std::uint16_t>(s), kSequenceProject, records[0]);
    }
    return bank.Build();
}

const std::string& LargeArchive() {
    // Built at the first call and kept for the process. The benchmarks ask for the path before
    // their timed loop, and the library may run a benchmark function several times to settle its
    // iteration count, so the archive is neither timed nor rebuilt.
    static const std::string path = [] {
        tools::ArchiveWriter files;
        for (int p = 0; p < kProjects; ++p) {
            tools::ProjectRecipe project;
            for (int i = 0; i < kSoundsEach; ++i) {
                auto sound =
                    Sound("S_" + std::to_string(p) + "_" + std::to_string(i),
                          static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(100 + p));
                if (i % 10 == 0) {
                    sound.settings = {{.world = 6, .zone = 6, .node = 11}};
                }
                project.sounds.push_back(std::move(sound));
            }
            files.AddFile("p" + std::to_string(p) + ".snd", tools::ProjectFile(project));
        }
        for (int k = 0; k < kSequences; ++k) {
            tools::SequenceRecipe sequence{.name = "SEQ_" + std::to_string(k),
                                           .volume = F32(0),
                                           .loopCount = S32(0),
                                           .timeScale = F32(1)};
            for (int j = 0; j < kSequenceSounds; ++j) {
                const auto name = sequence.name + "_" + std::to_string(j);
                // The ids run on across sequences, from 0 to 899 (sequence 299 has 897 to 899),
                // the same range that LargeBank hands out to its banks.
                sequence.sounds.push_back(Sound(
                    name, static_cast<std::uint16_t>(k * kSequenceSounds + j), kSequenceProject));
            }
            // Both families hold the sequence's first sound, and then the second or the third, so
            // one sound belongs to two families. They refer to sounds by name, so the sounds must
            // be filled in first.
            for (int f = 0; f < 2; ++f) {
                sequence.families.push_back(
                    {.name = "F" + std::to_string(f),
                     .members = {sequence.sounds[0].name, sequence.sounds[1 + f].name},
                     .mode = f,
                     .volume = F32(0),
                     .loopCount = S32(1),
                     .startDelay = F32(0),
                     .soundDelay = F32(0.5F),
                     .cycleDelay = F32(1)});
            }
            files.AddFile("sequence/seq_" + std::to_string(k) + ".bin",
                          tools::SequenceFile(sequence));
        }
        std::vector<std::string> names;
        for (int n = 0; n < kBanks; ++n) {
            names.push_back("b_" + std::to_string(n));
            files.AddFile("data/" + names.back() + ".sb0", LargeBank(n));
        }
        // Half-open ranges, so the four nodes split the 200 banks into 80, 60, 30 and 30 with no
        // gap or overlap. The names must all be there before the first slice is taken.
        const auto slice = [&names](int from, int to) {
            return std::vector<std::string>(names.begin() + from, names.begin() + to);
        };
        files.AddFile("data/gamesnd_vorlane.sp0",
                      tools::SoundPackFile({.nodes = {{"w6_z06_n011", slice(0, 80)},
                                                      {"w6_z06_n091", slice(80, 140)},
                                                      {"common", slice(140, 170)},
                                                      {"w1_z01_n001", slice(170, 200)}}}));
        return TempArchive("sound.vlb", files.Build());
    }();
    return path;
}

const std::string& DemoArchive() {
    static const std::string path =
        TempArchive("sound.vlb", tools::BuildDemoArchive(tools::DemoSize::Full));
    return path;
}

// One track of eight families sounding together, over 2-second stereo PCM
// records at 22.05, 44.1 and 48 kHz (so most are resampled).
const std::string& DenseArchive() {
    static const std::string path = [] {
        constexpr int kFamilies = 8;
        tools::BankWriter bank;
        tools::SequenceRecipe sequence{
            .name = "DENSE", .volume = F32(-6), .loopCount = S32(1), .timeScale = F32(1)};
        for (int f = 0; f < kFamilies; ++f) {
            const std::uint32_t rates[] = {22050, 44100, 48000};
            const auto rate = rates[f % 3];
            // Two seconds at the record's own rate: at 22050 Hz that is 44100 stereo frames, or
            // 176400 bytes. The rate given to the recipe and the one used for the length must stay
            // the same.
            const auto record =
                bank.Sample({.name = "d" + std::to_string(f), .sampleRate = rate, .channels = 2},
                            Pcm(2 * rate, 2, f));
            const auto name = "DENSE_" + std::to_string(f);
            bank.Header(static_cast<std::uint16_t>(f), kSequenceProject, record);
            sequence.sounds.push_back(Sound(name, static_cast<std::uint16_t>(f), kSequenceProject));
            sequence.families.push_back({.name = "F" + std::to_string(f),
                                         .members = {name},
                                         .mode = 0,
                                         .volume = F32(-12),
                                         .loopCount = S32(4),
                                         .startDelay = F32(0.1F * static_cast<float>(f)),
                                         .soundDelay = F32(0),
                                         .cycleDelay = F32(0)});
        }
        tools::ArchiveWriter files;
        files.AddFile("sequence/dense.bin", tools::SequenceFile(sequence));
        files.AddFile("data/dense.sb0", bank.Build());
        files.AddFile("data/gamesnd_vorlane.sp0",
                      tools::SoundPackFile({.nodes = {{"common", {"dense"}}}}));
        return TempArchive("sound.vlb", files.Build());
    }();
    return path;
}

// Everything the window's first activation does, from a fresh reader.
struct Loaded {
    // Members are initialised in the order they are declared, not as listed here: sounds comes
    // first and errors last, so the load runs on a finished Soundtrack. Moving errors above sounds
    // would call into an object not yet constructed.
    explicit Loaded(const std::string& path) : errors(sounds.OpenAndLoad(path, [] {})) {}
    Soundtrack sounds{audio::kDeviceOffline};
    // Both references point into sounds of this same object, so a copied or moved Loaded would
    // still refer to the old one. Keep it in place, or on the heap as Load does.
    TSoundPlayer& player = sounds.Player();
    MainThreadQueue& queue = sounds.Queue();
    std::vector<std::string> errors;
};

void Load(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        // On the heap so that its destruction can be put inside the paused stretch below; a local
        // object would be freed at the end of the iteration, with the clock running.
        auto loaded = std::make_unique<Loaded>(path);
        if (!loaded->errors.empty()) {
            state.SkipWithError(loaded->errors.front().c_str());
            break;
        }
        state.counters["banks"] = static_cast<double>(loaded->player.FBanks.size());
        state.counters["sounds"] = static_cast<double>(loaded->player.FSounds.size());
        state.PauseTiming(); // freeing is program end, not loading
        loaded.reset();
        state.ResumeTiming();
    }
}

void BM_LoadLargeArchive(benchmark::State& state) {
    Load(state, LargeArchive());
}
BENCHMARK(BM_LoadLargeArchive)->Unit(benchmark::kMillisecond);

void BM_LoadDemoSoundtrack(benchmark::State& state) {
    Load(state, DemoArchive());
}
BENCHMARK(BM_LoadDemoSoundtrack)->Unit(benchmark::kMillisecond);

// Renders a track until it ends (or 10 minutes); the rate counter "realtime" is
// seconds of audio per second of CPU.
void Render(benchmark::State& state, const std::string& path, std::string_view track,
            bool autoAdvance) {
    Loaded loaded(path);
    // A global that outlives this call, so it is set back after the loop; otherwise the next
    // benchmark would inherit it.
    AutoAdvance = autoAdvance;
    bool ended = false;
    SetTrackEndedHandler([&ended] { ended = true; });
    // 1024 stereo frames, two samples each. The frame count below adds the same 1024 per block, so
    // the two must change together.
    std::vector<std::int16_t> block(2 * 1024);
    double seconds = 0;
    for (auto _ : state) {
        ended = false;
        // A track id may name a sequence, a sound or both, so both are started here and both
        // stopped after the loop, which leaves the next iteration a quiet player.
        loaded.player.PlaySequence(track);
        loaded.player.PlaySound(track);
        std::uint64_t frames = 0;
        while (!ended && frames < 600ULL * audio::kOutputRate) {
            audio::RenderOffline(block);
            frames += 1024;
            // Nothing else in this loop runs the queue, so work posted to the main thread while a
            // block renders waits until here. The end is noticed at a block boundary, so the
            // counted length is a multiple of 1024 frames.
            loaded.queue.RunPending();
        }
        loaded.player.StopSequence(track);
        loaded.player.StopSound(track);
        seconds += static_cast<double>(frames) / audio::kOutputRate;
    }
    AutoAdvance = false;
    // The total over all iterations, because the library divides a rate by the time of the whole
    // run: three passes of 59 s in 0.5 s of CPU give 177 / 0.5 = 354. The next counter divides by
    // the iterations instead and gives 59.
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["trackSeconds"] = seconds / static_cast<double>(state.iterations());
}

// The demo's fullest track: four families over IMA, Ogg and PCM records.
void BM_RenderDemoTrack(benchmark::State& state) {
    // Auto advance is on because this track does not end without it, and each iteration would then
    // run to the 10 minute limit.
    Render(state, DemoArchive(), "TO_1A_Full", true);
}
BENCHMARK(BM_RenderDemoTrack)->Unit(benchmark::kMillisecond);

void BM_RenderDenseTrack(benchmark::State& state) {
    Render(state, DenseArchive(), "DENSE", false);
}
BENCHMARK(BM_RenderDenseTrack)->Unit(benchmark::kMillisecond);

// A worker forked from the loaded large archive, which exits at once: the price
// of a clean engine per worker, against loading one afresh (BM_LoadLargeArchive).
void BM_ForkLoadedWorker(benchmark::State& state) {
    // Loaded once, outside the loop. The child gets the parent's memory copy-on-write, so it has
    // the whole loaded archive without opening a file.
    const Loaded loaded(LargeArchive());
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Not exit, which would run the child's copy of the atexit handler and delete the
            // temporary archives the parent still uses.
            _exit(0);
        }
        int status = 0;
        // Waiting makes the measured time cover the child's whole life, and collects it so that
        // finished children do not pile up as zombies over many iterations.
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_ForkLoadedWorker)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorlane

// The output layer in real time: CPU of the render thread while 8 channels
// play on the null device, and the latency from ChannelPlay to the first frame
// handed to the device (null device, and SDL: set SDL_AUDIODRIVER=dummy on a
// machine without a sound card).
#include "audio/output/AudioOutput.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/WavWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <random>
#include <thread>

namespace vorlane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::int16_t> Tone(std::size_t frames) {
    std::vector<std::int16_t> samples(2 * frames);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>((i * 37) % 8000);
    }
    return samples;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The main thread sleeps: the process's CPU time is the render thread's.
void RealtimeCpu8Channels(benchmark::State& state) {
    audio::Init(audio::kDeviceNull, audio::kOutputRate, 0);
    std::deque<tools::MemoryFile> files;
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t rate = i < 6 ? audio::kOutputRate : 22050; // two resampled
        files.push_back({tools::WavFile16(2, rate, Tone(3 * rate))});
        audio::ChannelPlay(files.back().Open(audio::kChannelFlagLoop), true);
    }
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = Clock::now();
        std::this_thread::sleep_for(5s);
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const std::chrono::duration<double> wall = Clock::now() - wallBefore;
        state.counters["cpu_percent"] = 100.0 * cpu / wall.count();
    }
    audio::Free();
}
BENCHMARK(RealtimeCpu8Channels)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Plays a channel at random moments and waits until the device has been
// handed the frame it starts at.
void PlayToDeviceLatency(benchmark::State& state) {
    audio::Init(static_cast<int>(state.range(0)), audio::kOutputRate, 0);
    audio::EngineStats stats{};
    audio::GetEngineStats(&stats);
    tools::MemoryFile file{tools::WavFile16(2, audio::kOutputRate, Tone(audio::kOutputRate))};
    const audio::Handle channel = file.Open();
    std::mt19937 random(7);
    std::vector<double> latencies;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 20000));
        audio::ChannelPlay(channel, true);
        const auto played = Clock::now();
        const std::uint64_t startFrame = audio::EngineTime();
        while (audio::GetEngineStats(&stats) && stats.deviceFrames <= startFrame) {
            std::this_thread::sleep_for(100us);
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - played).count());
        audio::ChannelStop(channel);
    }
    std::ranges::sort(latencies);
    double sum = 0;
    for (const double latency : latencies) {
        sum += latency;
    }
    state.counters["device"] = stats.device;
    state.counters["mean_ms"] = sum / static_cast<double>(latencies.size());
    state.counters["p95_ms"] = latencies[latencies.size() * 95 / 100];
    state.counters["max_ms"] = latencies.back();
    state.counters["underruns"] = static_cast<double>(stats.underrunFrames);
    audio::Free();
}
BENCHMARK(PlayToDeviceLatency)
    ->Arg(audio::kDeviceNull)
    ->Arg(audio::kDeviceDefault)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vorlane

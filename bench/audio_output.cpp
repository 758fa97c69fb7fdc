// Offline throughput of the output layer: a 32-channel PCM mix, and the Ogg
// path (file callbacks + libvorbisfile + resampler + mix) against decoding the
// same data with libvorbisfile alone; and what making a channel costs.
#include "audio/output/AudioOutput.h"
#include "tools/writers/MemoryFile.h"
#include "tools/writers/OggVorbisEncoder.h"
#include "tools/writers/WavWriter.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <numbers>

namespace vorlane {
namespace {

constexpr std::size_t kSecondFrames = audio::kOutputRate;

// A few seconds of something music-like: chords with a slow swell.
std::vector<float> Music(std::size_t frames, std::uint32_t rate) {
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double swell = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.25 * t);
        double left = 0;
        double right = 0;
        for (const double hertz : {220.0, 277.2, 329.6, 440.0}) {
            left += std::sin(2 * std::numbers::pi * hertz * t);
            right += std::sin(2 * std::numbers::pi * hertz * 1.003 * t);
        }
        samples[2 * i] = static_cast<float>(0.1 * swell * left);
        samples[2 * i + 1] = static_cast<float>(0.1 * swell * right);
    }
    return samples;
}

std::vector<std::int16_t> ToPcm16(const std::vector<float>& samples) {
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        pcm[i] = static_cast<std::int16_t>(std::lround(samples[i] * 32767));
    }
    return pcm;
}

void RenderSeconds(std::size_t seconds) {
    std::vector<std::int16_t> out(2 * 4096);
    for (std::size_t done = 0; done < seconds * kSecondFrames; done += 4096) {
        audio::RenderOffline(out);
    }
}

// 32 looping stereo 16-bit channels at 44.1 kHz; the counter is seconds of
// audio per second of CPU (the real-time factor).
void OfflineMix32Pcm(benchmark::State& state) {
    const auto wav = tools::WavFile16(2, audio::kOutputRate,
                                      ToPcm16(Music(5 * kSecondFrames, audio::kOutputRate)));
    audio::Init(audio::kDeviceOffline, audio::kOutputRate, 0);
    std::deque<tools::MemoryFile> files;
    for (int i = 0; i < 32; ++i) {
        files.push_back({wav});
        const audio::Handle channel = files.back().Open(audio::kChannelFlagLoop);
        audio::ChannelSetAttribute(channel, audio::kAttribVolume, 0.05F);
        audio::ChannelPlay(channel, true);
    }
    for (auto _ : state) {
        RenderSeconds(1);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    audio::Free();
}
BENCHMARK(OfflineMix32Pcm)->Unit(benchmark::kMillisecond);

constexpr std::size_t kOggSeconds = 10;

const std::vector<std::byte>& OggData(std::uint32_t rate) {
    static std::map<std::uint32_t, std::vector<std::byte>> data;
    auto& bytes = data[rate];
    if (bytes.empty()) {
        bytes = tools::EncodeOggVorbis(Music(kOggSeconds * rate, rate), 2, rate);
    }
    return bytes;
}

struct Memory {
    const std::vector<std::byte>* bytes;
    std::size_t at = 0;
};

std::size_t MemoryRead(void* out, std::size_t size, std::size_t count, void* user) {
    auto& memory = *static_cast<Memory*>(user);
    const std::size_t bytes = std::min(size * count, memory.bytes->size() - memory.at);
    std::memcpy(out, memory.bytes->data() + memory.at, bytes);
    memory.at += bytes;
    return bytes / size;
}

int MemorySeek(void* user, ogg_int64_t offset, int whence) {
    auto& memory = *static_cast<Memory*>(user);
    const auto base = whence == SEEK_SET   ? 0
                      : whence == SEEK_CUR ? static_cast<ogg_int64_t>(memory.at)
                                           : static_cast<ogg_int64_t>(memory.bytes->size());
    memory.at = static_cast<std::size_t>(base + offset);
    return 0;
}

long MemoryTell(void* user) {
    return static_cast<long>(static_cast<Memory*>(user)->at);
}

// The reference: libvorbisfile alone, float output, same data.
void OggPlainVorbisfile(benchmark::State& state) {
    const auto& bytes = OggData(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        Memory memory{&bytes};
        OggVorbis_File file;
        ov_open_callbacks(&memory, &file, nullptr, 0,
                          {MemoryRead, MemorySeek, nullptr, MemoryTell});
        float** planes = nullptr;
        int section = 0;
        long frames = 0;
        while ((frames = ov_read_float(&file, &planes, 4096, &section)) > 0) {
            benchmark::DoNotOptimize(planes);
        }
        ov_clear(&file);
    }
}
BENCHMARK(OggPlainVorbisfile)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

void StopRendering(audio::Handle /*sync*/, audio::Handle /*channel*/, std::uint32_t /*data*/,
                   void* ended) {
    *static_cast<bool*>(ended) = true;
}

// The same data through the layer: opened with StreamCreateFileUser, played
// and rendered offline to its end (mix and limiter included).
void OggThroughLayer(benchmark::State& state) {
    const auto& bytes = OggData(static_cast<std::uint32_t>(state.range(0)));
    audio::Init(audio::kDeviceOffline, audio::kOutputRate, 0);
    std::vector<std::int16_t> out(2 * 4096);
    for (auto _ : state) {
        tools::MemoryFile file{bytes};
        const audio::Handle channel = file.Open();
        bool ended = false;
        audio::ChannelSetSync(channel, audio::kSyncEnd, 0, StopRendering, &ended);
        audio::ChannelPlay(channel, true);
        while (!ended) {
            audio::RenderOffline(out);
        }
        audio::StreamFree(channel);
    }
    audio::Free();
}
BENCHMARK(OggThroughLayer)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

// Making (and freeing) a channel: StreamCreateFileUser of a stereo 16-bit
// record (the header is read, the decoder set up) and, with play set, its
// first ChannelPlay, which makes the resampler where the rate is not the
// output's. "bytes" is the heap one channel holds (64 made at once).
void MakeChannel(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const bool play = state.range(1) != 0;
    tools::MemoryFile file{tools::WavFile16(2, rate, ToPcm16(Music(rate, rate)))};
    audio::Init(audio::kDeviceOffline, audio::kOutputRate, 0);
    const auto make = [&] {
        const audio::Handle channel = file.Open();
        if (play) {
            audio::ChannelPlay(channel, true);
        }
        return channel;
    };
    for (auto _ : state) {
        audio::StreamFree(make());
    }
    constexpr int kHeld = 64;
    std::vector<audio::Handle> held;
    held.reserve(kHeld); // before the count: only the streams are measured
    const auto before = mallinfo2().uordblks;
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(make());
    }
    state.counters["bytes"] = static_cast<double>(mallinfo2().uordblks - before) / kHeld;
    for (const audio::Handle channel : held) {
        audio::StreamFree(channel);
    }
    audio::Free();
}
BENCHMARK(MakeChannel)
    ->ArgsProduct({{22050, 44100}, {0, 1}})
    ->ArgNames({"rate", "play"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vorlane

// Sample sources as the audio output reads them: IMA ADPCM decoding (goal at
// least 150 M samples/s on one core) and PCM records, from a file on disk in
// 64 KB requests; plus the IMA decoder alone on codes in memory.
#include "audio/ImaAdpcm.h"
#include "audio/ImaSoundHelper.h"
#include "audio/SoundHelper.h"
#include "tools/writers/ImaAdpcmEncoder.h"
#include "tools/writers/WavWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vorlane;

constexpr std::size_t kFrames = 60 * 44100; // a minute at 44.1 kHz
constexpr std::size_t kRequest = 64 * 1024;

// The argument counts samples, not frames, so callers multiply by the channel count, and the two
// sides of a stereo stream take alternate points of one wave. The sines together peak at 9000 +
// 5000 = 14000, inside 16 bits, so the cast cannot overflow.
std::vector<std::int16_t> Music(std::size_t samples) {
    std::vector<std::int16_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const auto t = static_cast<double>(i);
        out[i] = static_cast<std::int16_t>(9000 * std::sin(t * 0.031) + 5000 * std::sin(t * 0.177));
    }
    return out;
}

// A file in a folder removed at exit.
std::string WriteFile(const std::string& name, const std::vector<std::byte>& bytes) {
    static const std::string folder = [] {
        std::string path =
            (std::filesystem::temp_directory_path() / "vorlane-bench-XXXXXX").string();
        if (::mkdtemp(path.data()) == nullptr) {
            std::abort();
        }
        // The exit handler captures nothing, so it needs a static copy of the path. This copy is
        // complete before atexit is called, hence destroyed after the handler has run; folder
        // itself finishes initializing later and would already be destroyed when the handler read
        // it.
        static const std::string removeAtExit = path;
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        return path;
    }();
    auto path = folder + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller opens it by path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A record's fields with its file open at the data, as TRSoundInfos.OpenStream leaves them.
struct OpenRecord {
    // The file is named by its length, so a second record of the same length replaces the first
    // one's contents.
    OpenRecord(const std::vector<std::byte>& data, std::uint32_t channels)
        : path(WriteFile("record" + std::to_string(data.size()), data)),
          FDataSize(static_cast<std::uint32_t>(data.size())), FChannels(channels) {}

    void Open(TRSoundHelper& source) {
        FFileHandle = std::make_unique<RecordFile>(path, 0, FDataSize);
        FFileHandle->Seek(0);
        source.FBase = 0;
        FPosition = 0;
    }
    // The benchmarks call this before the first Open, while FFileHandle is still null, so the
    // source finds the file only through references to these members. The record must therefore
    // outlive its source, which declaring it first ensures.
    SampleFieldRefs Refs() {
        return {FFileHandle, FPosition, FDataSize, FChannels, FBitsPerSample, FSampleRate};
    }

    std::string path;
    RecordFileHandle FFileHandle;
    std::uint32_t FPosition = 0;
    std::uint32_t FDataSize;
    std::uint32_t FChannels;
    std::uint32_t FBitsPerSample = 16;
    std::uint32_t FSampleRate = 44100;
};

std::uint64_t ReadThrough(TRSoundHelper& source, std::vector<std::byte>& buffer) {
    std::uint64_t total = 0;
    while (const auto got = source.Read(buffer)) {
        total += got;
    }
    return total;
}

void BM_ImaSource(benchmark::State& state) {
    const auto channels = static_cast<std::uint32_t>(state.range(0));
    OpenRecord record(tools::EncodeImaAdpcm(Music(kFrames * channels), channels), channels);
    TRSoundHelper_IMA source(record.Refs());
    std::vector<std::byte> buffer(kRequest);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // Reopening is part of the measured time, and has to come before the preamble, which is
        // read from the new handle.
        record.Open(source);
        if (!source.ReadPreamble()) {
            state.SkipWithError("preamble");
        }
        bytes += ReadThrough(source, buffer);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(bytes / 2)); // 16-bit samples
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ImaSource)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The decoder alone: the same inline step the source uses, on codes in memory.
void BM_ImaDecoder(benchmark::State& state) {
    const auto stored = tools::EncodeImaAdpcm(Music(kFrames), 1);
    const std::span<const std::byte> codes = std::span(stored).subspan(48);
    std::vector<std::int16_t> out(2 * codes.size());
    for (auto _ : state) {
        // A new decoder for each pass: ADPCM state carries over from code to code, so a kept one
        // would make passes start differently.
        ImaChannel channel;
        auto* at = out.data();
        for (const auto code : codes) {
            // The high four bits are decoded first: 0x3A gives code 3, then code 10.
            const auto value = std::to_integer<std::uint8_t>(code);
            *at++ = channel.DecodeNibble(static_cast<std::uint8_t>(value >> 4U));
            *at++ = channel.DecodeNibble(static_cast<std::uint8_t>(value & 15U));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_ImaDecoder)->Unit(benchmark::kMillisecond);

void BM_PcmSource(benchmark::State& state) {
    // Two channels of 2,646,000 frames are 5,292,000 samples, or 10,584,000 bytes in the record.
    OpenRecord record(tools::Pcm16Bytes(Music(2 * kFrames)), 2);
    TRSoundHelper_PCM source(record.Refs());
    std::vector<std::byte> buffer(kRequest);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        record.Open(source);
        bytes += ReadThrough(source, buffer);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(bytes / 2));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PcmSource)->Unit(benchmark::kMillisecond);

} // namespace

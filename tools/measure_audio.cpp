// Measures rendered tracks for the demo's goals: measure_audio FILE.wav... prints, per 16-bit
// PCM WAV file, a tab-separated line: file, seconds, integrated loudness (LUFS), loudness range
// (LU), true peak (dBTP), the DC of each channel (LSB), the peak of the last 50 ms (dBFS) and
// the bandwidth at -60 dB (Hz: the highest frequency whose average level is within 60 dB of the
// loudest), then the average spectrum in third-octave bands from 50 Hz to 16 kHz (dB below the
// whole, a column "band_HZ" each: a track's timbre, to compare areas by). Loudness by
// libebur128; the spectrum by a plain FFT, which no dependency offers.
#include "tools/demo/Fft.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vorlane::tools::Fft;

// Reads one WAV file at a time into interleaved 16-bit samples and derives a row of figures from
// them. Loudness, DC and tail peak come straight from the samples, while bandwidth and band levels
// share one summed power spectrum, so the FFT pass runs once per file. The column titles are
// printed before any file is read, and the first unreadable file ends the run with exit code 1
// after the rows already printed.
struct Pcm {
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<std::int16_t> samples; // interleaved
    // Needs a nonzero channel count, which ReadWav ensures before it returns.
    std::size_t Frames() const { return samples.size() / channels; }
};

// Copies the bytes because a chunk may start at an address that isn't aligned for a direct read.
// The caller must make sure that four bytes exist at the offset.
std::uint32_t Le32(const std::vector<char>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::uint16_t Le16(const std::vector<char>& bytes, std::size_t at) {
    std::uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

Pcm ReadWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    // A file that can't be opened reads as empty and so ends up here as well.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) {
        throw std::runtime_error(path + ": not a RIFF file");
    }
    Pcm pcm;
    // The first chunk follows the 12-byte RIFF header. The condition guarantees a full chunk
    // header, an id and a size of four bytes each; fewer trailing bytes are ignored.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = Le32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) {
            throw std::runtime_error(path + ": chunk past the end");
        }
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
            pcm.channels = Le16(bytes, body + 2);
            pcm.rate = Le32(bytes, body + 4);
            if (Le16(bytes, body + 14) != 16) {
                throw std::runtime_error(path + ": not 16-bit");
            }
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // An odd last byte is dropped by the halving. The samples are stored without looking
            // at the format, so the two chunks may come in either order.
            pcm.samples.resize(size / 2);
            std::memcpy(pcm.samples.data(), bytes.data() + body, pcm.samples.size() * 2);
        }
        // Chunks are padded to an even length that the size field leaves out: a size of 5 moves on
        // by 8 + 5 + 1 = 14 bytes.
        at = body + size + size % 2;
    }
    if (pcm.channels == 0 || pcm.rate == 0) {
        throw std::runtime_error(path + ": no format");
    }
    return pcm;
}

struct Loudness {
    double integrated;
    double range;
    double truePeakDb;
};

Loudness MeasureLoudness(const Pcm& pcm) {
    // The deleter takes the state by value because ebur128_destroy wants the address of a pointer,
    // which it sets to null.
    const std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(
        ebur128_init(pcm.channels, pcm.rate,
                     EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK),
        [](ebur128_state* each) { ebur128_destroy(&each); });
    ebur128_add_frames_short(state.get(), pcm.samples.data(), pcm.Frames());
    Loudness result{};
    ebur128_loudness_global(state.get(), &result.integrated);
    ebur128_loudness_range(state.get(), &result.range);
    double peak = 0.0;
    for (unsigned c = 0; c < pcm.channels; ++c) {
        double channelPeak = 0.0;
        ebur128_true_peak(state.get(), c, &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    // The library gives the peak as a linear gain with 1.0 at full scale, so 0.5 becomes about
    // -6.02 dB. The floor turns digital silence into -200 dB instead of minus infinity.
    result.truePeakDb = 20.0 * std::log10(std::max(peak, 1e-10));
    return result;
}

double Dc(const Pcm& pcm, unsigned channel) {
    double sum = 0.0;
    for (std::size_t i = channel; i < pcm.samples.size(); i += pcm.channels) {
        sum += pcm.samples[i];
    }
    // The mean stays in sample units. The lower bound of 1 makes an empty file give 0 instead of
    // 0/0.
    return sum / static_cast<double>(std::max<std::size_t>(pcm.Frames(), 1));
}

double TailPeakDb(const Pcm& pcm) {
    // A twentieth of a second, or the whole file if that is shorter: at 48000 Hz in stereo, 2400
    // frames and so 4800 samples.
    const std::size_t tail = std::min<std::size_t>(pcm.Frames(), pcm.rate / 20) * pcm.channels;
    int peak = 0;
    for (std::size_t i = pcm.samples.size() - tail; i < pcm.samples.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(pcm.samples[i])));
    }
    // The lower bound of one sample step makes a silent tail read about -90.3 dB.
    return 20.0 * std::log10(std::max(peak, 1) / 32768.0);
}

// Sets the block length and with it the bin width, rate / 4096: about 11.7 Hz at 48000 Hz.
constexpr std::size_t kFftSize = 4096;

// The power of every FFT bin, summed over the file's blocks (both channels as one).
std::vector<double> AveragePower(const Pcm& pcm) {
    constexpr std::size_t kSize = kFftSize;
    // The input is real, so the upper half of the spectrum mirrors the lower; 2049 bins run from
    // DC to half the sample rate.
    std::vector<double> power(kSize / 2 + 1);
    std::vector<std::complex<double>> block(kSize);
    // Blocks don't overlap and an incomplete last one is skipped, so a file under 4096 frames
    // gives all zeros. The sum isn't divided by the block count, because its users work with
    // ratios.
    for (std::size_t first = 0; first + kSize <= pcm.Frames(); first += kSize) {
        for (std::size_t i = 0; i < kSize; ++i) {
            double mono = 0.0;
            for (unsigned c = 0; c < pcm.channels; ++c) {
                mono += pcm.samples[(first + i) * pcm.channels + c];
            }
            // The Hann window fades the block to zero at its edges; without it, the cut ends would
            // smear energy over distant bins and inflate the bandwidth.
            const double hann =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSize);
            block[i] = mono * hann;
        }
        Fft(block);
        for (std::size_t bin = 0; bin < power.size(); ++bin) {
            power[bin] += std::norm(block[bin]);
        }
    }
    return power;
}

double BandwidthHz(const Pcm& pcm, const std::vector<double>& power) {
    const double loudest = *std::max_element(power.begin(), power.end());
    // Without this return, every bin of a silent file would pass the test below and the result
    // would be half the sample rate.
    if (loudest <= 0.0) {
        return 0.0;
    }
    std::size_t highest = 0;
    for (std::size_t bin = 0; bin < power.size(); ++bin) {
        // These are powers, so 60 dB is a factor of a million. Bin 1500 as the highest to pass at
        // 48000 Hz gives about 17578 Hz.
        if (power[bin] >= loudest * 1e-6) {
            highest = bin;
        }
    }
    return static_cast<double>(highest) * pcm.rate / kFftSize;
}

// Third-octave centres from 50 Hz to 16 kHz.
std::vector<double> BandCentres() {
    std::vector<double> centres;
    // Steps of a third of an octave around 1000 Hz: -13 gives 49.6 Hz, printed as band_50, and 12
    // gives 16000 Hz.
    for (int band = -13; band <= 12; ++band) {
        centres.push_back(1000.0 * std::exp2(band / 3.0));
    }
    return centres;
}

// Each band's share of the power, in dB.
std::vector<double> BandLevels(const Pcm& pcm, const std::vector<double>& power) {
    const double total = std::max(std::accumulate(power.begin(), power.end(), 0.0), 1e-30);
    std::vector<double> levels;
    for (const double centre : BandCentres()) {
        const auto bin = [&](double hz) {
            // Capped at the end of the spectrum, so a band above half the sample rate sums nothing
            // and gets the floor of -120 dB.
            return std::min(static_cast<std::size_t>(hz * kFftSize / pcm.rate), power.size());
        };
        const std::size_t low = bin(centre * std::exp2(-1.0 / 6.0));
        // The edges lie a sixth of an octave either side, and the upper bin is excluded because
        // the next band starts there. At 48000 Hz the 1000 Hz band sums bins 76 to 94. A band
        // narrower than a bin still gets one: at 192000 Hz both edges of the 62.5 Hz band fall in
        // bin 1.
        const std::size_t high = std::max(bin(centre * std::exp2(1.0 / 6.0)), low + 1);
        double sum = 0.0;
        for (std::size_t i = low; i < std::min(high, power.size()); ++i) {
            sum += power[i];
        }
        levels.push_back(10.0 * std::log10(std::max(sum / total, 1e-12)));
    }
    return levels;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: measure_audio FILE.wav...\n";
        return 2;
    }
    std::printf("file\tseconds\tlufs\tlra\ttrue_peak_dbtp\tdc_left\tdc_right\ttail_dbfs\t"
                "bandwidth_hz");
    for (const double centre : BandCentres()) {
        std::printf("\tband_%.0f", centre);
    }
    std::printf("\n");
    try {
        for (int i = 1; i < argc; ++i) {
            const Pcm pcm = ReadWav(argv[i]);
            const Loudness loudness = MeasureLoudness(pcm);
            const std::vector<double> power = AveragePower(pcm);
            // The values must keep the order of the titles printed above. A mono file shows its
            // single channel in both DC columns.
            std::printf("%s\t%.2f\t%.2f\t%.2f\t%.2f\t%.1f\t%.1f\t%.1f\t%.0f", argv[i],
                        static_cast<double>(pcm.Frames()) / pcm.rate, loudness.integrated,
                        loudness.range, loudness.truePeakDb, Dc(pcm, 0),
                        Dc(pcm, std::min(1U, pcm.channels - 1)), TailPeakDb(pcm),
                        BandwidthHz(pcm, power));
            for (const double level : BandLevels(pcm, power)) {
                std::printf("\t%.2f", level);
            }
            std::printf("\n");
        }
    } catch (const std::exception& error) {
        std::cerr << "measure_audio: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

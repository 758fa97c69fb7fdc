// Writes the generated music clips of every area as WAV files, with a few numbers per clip
// (peak, loudness per second, brightness, how much of the energy is in the area's key) so the
// clips can be checked without listening.
#include "tools/demo/Fft.h"
#include "tools/demo/MusicSynth.h"
#include "tools/writers/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vorlane::tools::AreaStyle;
using vorlane::tools::ClipFormat;
using vorlane::tools::ClipKind;
using vorlane::tools::Fft;

// Renders the clips of each area, stores them as WAV files and prints figures for each, then does
// the same for a mix of five clip kinds. Samples stay interleaved 16-bit throughout; PrintLevels
// folds them to mono for the spectrum and the loudness per second. The mix is summed in 32 bits
// and clamped at the end, so an overload can be measured before it is cut off.
void WriteWav(const std::filesystem::path& path, std::span<const std::int16_t> samples,
              ClipFormat format) {
    const auto bytes = vorlane::tools::WavFile16(format.channels, format.sampleRate, samples);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

double ToDb(double gain) {
    // The floor makes silence -180 dB instead of minus infinity.
    return 20.0 * std::log10(std::max(gain, 1e-9));
}

std::vector<double> Mono(std::span<const std::int16_t> samples, std::uint16_t channels) {
    std::vector<double> mono(samples.size() / channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Averages the channels of a frame, so a stereo frame of 16384 and 0 becomes 0.25. The
        // integer division maps samples 4 and 5 of a stereo clip to frame 2.
        mono[i / channels] += samples[i] / 32768.0 / channels;
    }
    return mono;
}

// Spectral centroid and the share of tonal energy (55 Hz to 2 kHz) in the area's scale.
void PrintSpectrum(const std::vector<double>& mono, const AreaStyle& style, double rate) {
    constexpr std::size_t kWindow = 8192;
    std::vector<double> pitchClasses(12);
    double weighted = 0.0;
    double total = 0.0;
    // Windows overlap by half, so sound that the Hann fade weakens at the edge of one window lies
    // near the middle of the next. A clip shorter than 8192 frames gets no window at all.
    for (std::size_t at = 0; at + kWindow <= mono.size(); at += kWindow / 2) {
        std::vector<std::complex<double>> bins(kWindow);
        for (std::size_t i = 0; i < kWindow; ++i) {
            const double hann =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                     static_cast<double>(kWindow));
            bins[i] = mono[at + i] * hann;
        }
        Fft(bins);
        // Starts at 1 to keep a DC offset out of the centroid.
        for (std::size_t k = 1; k < kWindow / 2; ++k) {
            const double hz = static_cast<double>(k) * rate / static_cast<double>(kWindow);
            const double energy = std::norm(bins[k]);
            weighted += hz * energy;
            total += energy;
            if (hz >= 55.0 && hz <= 2000.0) {
                // Rounds to the nearest MIDI note: 440 Hz gives 69 and so pitch class 9. The lower
                // limit of 55 Hz is note 33, which keeps the remainder from going negative.
                const long note = std::lround(12.0 * std::log2(hz / 440.0) + 69.0);
                pitchClasses[static_cast<std::size_t>(note % 12)] += energy;
            }
        }
    }
    double inKey = 0.0;
    for (const int step : style.scale) {
        // Scale steps count semitones from the tonic and wrap at the octave: tonic 9 with step 3
        // is class 0. Two steps in the same class would count its energy twice.
        inKey += pitchClasses[static_cast<std::size_t>((style.tonic + step) % 12)];
    }
    double tonal = 0.0;
    for (const double energy : pitchClasses) {
        tonal += energy;
    }
    // The guards print 0 when nothing was measured, as for silence or a very short clip.
    std::printf("  centroid %5.0f Hz, in key %3.0f%%", total > 0 ? weighted / total : 0.0,
                tonal > 0 ? 100.0 * inKey / tonal : 0.0);
}

void PrintLevels(const std::string& name, std::span<const std::int16_t> samples,
                 const AreaStyle& style, ClipFormat format) {
    const auto mono = Mono(samples, format.channels);
    int peak = 0;
    for (const std::int16_t sample : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    // Needs at least one sample, since front and back are undefined on an empty span. The two end
    // values are raw samples: the first channel of the first frame and the last channel of the
    // last.
    std::printf("%-16s %5.2f s  peak %6.1f dBFS  ends %d/%d", name.c_str(),
                static_cast<double>(mono.size()) / format.sampleRate, ToDb(peak / 32768.0),
                samples.front(), samples.back());
    PrintSpectrum(mono, style, format.sampleRate);
    std::printf("\n  rms/s:");
    for (std::size_t at = 0; at < mono.size(); at += format.sampleRate) {
        // The last stretch may be shorter and is averaged over its own length: a clip of 2.5 s
        // prints three values, the third from half a second.
        const std::size_t end = std::min<std::size_t>(at + format.sampleRate, mono.size());
        double sum = 0.0;
        for (std::size_t i = at; i < end; ++i) {
            sum += mono[i] * mono[i];
        }
        std::printf(" %5.1f", ToDb(std::sqrt(sum / static_cast<double>(end - at))));
    }
    std::printf("\n");
}

// Appends a clip `times` over, mixed into `mix` from `at`.
void MixIn(std::vector<std::int32_t>& mix, std::span<const std::int16_t> clip, std::size_t times) {
    // Adds from the first sample of the mix and stops at whichever ends first, the repeats or the
    // mix. An empty clip never enters the loop, so the remainder below can't divide by zero.
    for (std::size_t i = 0; i < clip.size() * times && i < mix.size(); ++i) {
        mix[i] += clip[i % clip.size()];
    }
}

// Every family of an area together: the two halves of the progression after each other.
void WriteMix(const std::filesystem::path& folder, const AreaStyle& style, ClipFormat format) {
    std::vector<std::int32_t> mix;
    for (const std::uint32_t variant : {0U, 1U}) {
        // The pad's length sets the length of each half. A longer clip is cut there, and a shorter
        // one leaves its voice silent for the rest. Five 16-bit clips add up to at most 163840,
        // far inside 32 bits.
        std::vector<std::int32_t> part(
            vorlane::tools::ClipFrames(style, ClipKind::Pad, format.sampleRate) * format.channels);
        for (const ClipKind kind : {ClipKind::Pad, ClipKind::Bass, ClipKind::Arpeggio,
                                    ClipKind::Bells, ClipKind::Percussion}) {
            MixIn(part, vorlane::tools::RenderClip(style, kind, format, variant), 1);
        }
        mix.insert(mix.end(), part.begin(), part.end());
    }
    std::vector<std::int16_t> samples;
    int peak = 0;
    for (const std::int32_t value : mix) {
        // Taken before the clamp, because PrintLevels sees the clamped samples and can't show an
        // overload. A sum of 40000 is stored as 32767 but reported below as about 1.7 dBFS, with
        // the CLIPS mark.
        peak = std::max(peak, std::abs(value));
        samples.push_back(static_cast<std::int16_t>(std::clamp(value, -32767, 32767)));
    }
    const std::string name = std::string(style.prefix) + "_mix";
    WriteWav(folder / (name + ".wav"), samples, format);
    PrintLevels(name, samples, style, format);
    std::printf("  mix peak before clamping %.1f dBFS%s\n", ToDb(peak / 32768.0),
                peak > 32767 ? "  CLIPS" : "");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s FOLDER [SAMPLE_RATE [CHANNELS]]\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        // Parsed inside the try block, so an argument that isn't a number throws and ends with
        // exit code 1, not with the usage text. The defaults are 44100 Hz and stereo.
        const ClipFormat format{argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : 44100U,
                                static_cast<std::uint16_t>(argc > 3 ? std::stoi(argv[3]) : 2)};
        std::filesystem::create_directories(folder);
        for (const AreaStyle& style : vorlane::tools::AreaStyles()) {
            for (const ClipKind kind : vorlane::tools::kClipKinds) {
                const auto samples = vorlane::tools::RenderClip(style, kind, format);
                const std::string name = std::string(style.prefix) + "_" +
                                         std::string(vorlane::tools::ClipKindName(kind));
                WriteWav(folder / (name + ".wav"), samples, format);
                PrintLevels(name, samples, style, format);
            }
            WriteMix(folder, style, format);
        }
        std::printf("written to %s\n", folder.string().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "render_synth_preview: %s\n", error.what());
        return 1;
    }
    return 0;
}

#pragma once

#include <ebur128.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vorlane {

// EBU R128 loudness of 44.1 kHz stereo: the K-weighted mean square of each
// gating block (400 ms every 100 ms), kept so that loudness can be gated again
// elsewhere: for a gain, or for tracks measured in other processes. The
// weighting runs here, in a few operations a sample; libebur128, whose
// results it gives, measures only the true peak (oversampled, most of a
// measure's cost), and only when asked to.
class LoudnessMeter {
public:
    enum class Peak { None, True };
    explicit LoudnessMeter(Peak peak);
    ~LoudnessMeter();
    LoudnessMeter(LoudnessMeter&&) noexcept;
    LoudnessMeter& operator=(LoudnessMeter&&) noexcept;

    void Add(std::span<const std::int16_t> interleavedStereo);
    void Add(std::span<const float> interleavedStereo);
    // Integrated loudness in LUFS; -infinity for silence or less than 0.4 s.
    double Integrated() const;
    // The highest true peak of both channels, full scale 1 (with Peak::True, by libebur128).
    double TruePeak() const;

    // Mean squares (K-weighted, channels summed) of the gating blocks so far.
    const std::vector<double>& BlockEnergies() const { return blocks_; }

    // How many of the gating blocks lie wholly within the first frames.
    static std::size_t BlocksWithin(std::uint64_t frames);
    // Integrated loudness in LUFS of gating blocks, all scaled by a power
    // gain (the square of a sample gain): both gates of ITU-R BS.1770.
    static double Gated(std::span<const double> blockEnergies, double powerGain = 1);

private:
    template <typename Sample> void AddInHops(std::span<const Sample> interleavedStereo);
    template <typename Sample> void Weigh(const Sample* samples, std::size_t frames);
    void NoteHop();

    // One channel's K-weighting filters (a high shelf, then a high pass).
    struct Channel {
        std::array<double, 2> shelf{};
        std::array<double, 2> pass{};
        double squares = 0; // of the hop so far
    };

    struct Free {
        void operator()(ebur128_state* state) const;
    };
    std::unique_ptr<ebur128_state, Free> truePeak_; // null without Peak::True
    std::array<Channel, 2> channels_;
    std::array<double, 4> hops_{}; // mean squares of the last four hops, channels summed
    std::vector<double> blocks_;
    std::uint64_t frames_ = 0;
};

// Decibels as a gain factor, and back.
double GainOf(double decibels);
double DecibelsOf(double gain);

} // namespace vorlane

#pragma once

#include <ebur128.h>

#include <cstdint>
#include <memory>
#include <span>

namespace vorlane {

// EBU R128 loudness of 44.1 kHz stereo, measured by libebur128.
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
    // The highest true peak of both channels, full scale 1 (with Peak::True).
    double TruePeak() const;

    // The loudness of all the meters' audio together, in LUFS.
    static double Combined(std::span<const LoudnessMeter> meters);

private:
    struct Free {
        void operator()(ebur128_state* state) const;
    };
    std::unique_ptr<ebur128_state, Free> state_;
};

// Decibels as a gain factor, and back.
double GainOf(double decibels);
double DecibelsOf(double gain);

} // namespace vorlane

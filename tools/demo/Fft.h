#pragma once

#include <complex>
#include <vector>

namespace vorlane::tools {

// In-place radix-2 FFT (the size a power of two), for the spectra the demo's
// tools print: no FFT library is among the project's dependencies.
void Fft(std::vector<std::complex<double>>& values);

} // namespace vorlane::tools

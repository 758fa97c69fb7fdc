/*
 * Computes the forward discrete Fourier transform in place, unscaled; the number of values must be
 * a power of two.
 */
#include "tools/demo/Fft.h"

#include <cstddef>
#include <numbers>
#include <utility>

namespace vorlane::tools {

void Fft(std::vector<std::complex<double>>& values) {
    const std::size_t n = values.size();
    // Bit-reversed reordering: j is i with its bits mirrored, so among 8 values 1 swaps with 4.
    // Testing i < j swaps each pair once.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1U;
        for (; (j & bit) != 0; bit >>= 1U) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(values[i], values[j]);
        }
    }
    // Merges transforms of half the length, doubling up to n.
    for (std::size_t length = 2; length <= n; length <<= 1U) {
        const auto turn = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k, w *= turn) {
                const auto even = values[i + k];
                const auto odd = values[i + k + length / 2] * w;
                values[i + k] = even + odd;
                values[i + k + length / 2] = even - odd;
            }
        }
    }
}

} // namespace vorlane::tools

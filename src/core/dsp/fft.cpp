/*
 * Builds the bit-reversal permutation and the twiddle factors e^(-2πik/n) once for each size. Each
 * process call then reorders its input by bit reversal and runs log2(n) stages of in-place
 * butterflies over it.
 */
#include "core/dsp/fft.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace slx {

Fft::Fft(size_t n) : n_(n), bit_reversed_(n), twiddle_re_(n / 2), twiddle_im_(n / 2) {
    unsigned bits = 0;
    while ((size_t{1} << bits) < n) ++bits;
    for (size_t i = 0; i < n; ++i) {
        size_t reversed = 0;
        for (unsigned b = 0; b < bits; ++b)
            if (i & (size_t{1} << b)) reversed |= size_t{1} << (bits - 1 - b);
        bit_reversed_[i] = static_cast<uint16_t>(reversed);
    }
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        twiddle_re_[k] = static_cast<float>(std::cos(angle));
        twiddle_im_[k] = static_cast<float>(std::sin(angle));
    }
}

void Fft::process(float* re, float* im) const {
    for (size_t i = 0; i < n_; ++i) {
        const size_t j = bit_reversed_[i];
        // Swapping only when i < j moves each pair once, since a second swap would undo the first.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (size_t len = 2; len <= n_; len *= 2) {
        const size_t half = len / 2;
        // A stage of length len uses every (n/len)-th twiddle, because e^(-2πij/len) equals entry
        // j·n/len of the size-n table.
        const size_t step = n_ / len;
        for (size_t start = 0; start < n_; start += len) {
            for (size_t j = 0; j < half; ++j) {
                const float wr = twiddle_re_[j * step];
                const float wi = twiddle_im_[j * step];
                const size_t a = start + j;
                const size_t b = a + half;
                const float tr = wr * re[b] - wi * im[b];
                const float ti = wr * im[b] + wi * re[b];
                // The pair becomes x[a] ± t. x[b] is written before x[a] because both writes read
                // the old x[a].
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] = re[a] + tr;
                im[a] = im[a] + ti;
            }
        }
    }
}

}  // namespace slx

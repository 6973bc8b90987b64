/*
 * Forwards blend_pixels to the kernel chosen for this processor, and maps blend_span's weight onto
 * a 1..256 multiplier, writing fully weighted runs as a plain opaque fill.
 */
#include "ui/gfx/blend.hpp"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ui/gfx/blend_impl.hpp"
#include "ui/gfx/kernels.hpp"

namespace slx::gfx {

void blend_pixels(std::span<uint8_t> run, uint32_t source, std::span<const float> weights) {
    kernels().blend_pixels(run, source, weights);
}

void blend_span(std::span<uint8_t> run, uint32_t source, int32_t weight) {
    if (weight <= 0) return;
    if (weight > 255) weight = 255;
    // Weights from 128 on gain one, so 255 becomes 256, an exact copy, while 127 stays 127.
    const int32_t w = weight + (weight >> 7);
    if (w == 256) {
        // dst + (src - dst) is src: an opaque run is a plain fill.
        const uint32_t word = source | 0xFF000000u;
        size_t i = 0;
#ifdef __SSE2__
        const __m128i words = _mm_set1_epi32(int32_t(word));
        for (; i + 64 <= run.size(); i += 64) {
            auto* p = reinterpret_cast<__m128i*>(&run[i]);
            _mm_storeu_si128(p, words);
            _mm_storeu_si128(p + 1, words);
            _mm_storeu_si128(p + 2, words);
            _mm_storeu_si128(p + 3, words);
        }
#endif
        // Whole pixels only; bytes past the last whole pixel are left.
        for (; i + 4 <= run.size(); i += 4) std::memcpy(&run[i], &word, 4);
        return;
    }
    kernels().blend_span(run, source, w);
}

}  // namespace slx::gfx

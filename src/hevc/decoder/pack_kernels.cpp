/*
 * Narrows rows of 16-bit samples to one byte each. The scalar form keeps the low 8 bits. The SSE2
 * form packs 16 samples a step with unsigned saturation and leaves the rest to the scalar form, so
 * both agree for samples up to 255.
 */
#include "hevc/decoder/pack_kernels.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace slx::hevc {

void narrow_row_scalar(uint8_t* dst, const uint16_t* src, size_t width) {
    for (size_t x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>(src[x]);
}

#ifdef __SSE2__
// Samples of 8 bits fit the unsigned saturating pack unchanged.
void narrow_row_sse2(uint8_t* dst, const uint16_t* src, size_t width) {
    size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
    }
    // The rest of the row, under 16 samples: width 40 packs 32 and narrows the last 8 here.
    narrow_row_scalar(dst + x, src + x, width - x);
}
#endif

}  // namespace slx::hevc

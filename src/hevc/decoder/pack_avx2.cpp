// The output packing compiled for AVX2: 32 samples a step. The code after
// SLX_BEGIN_AVX2 is compiled for AVX2; the kernel table runs it only where
// the processor has AVX2.

#include "hevc/decoder/pack_kernels.hpp"

#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
#include <immintrin.h>

SLX_BEGIN_AVX2

namespace slx::hevc {

// The pack works within each 128-bit lane, so the two middle quarters swap
// places afterwards.
void narrow_row_avx2(uint8_t* dst, const uint16_t* src, size_t width) {
    size_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 16));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), packed);
    }
    narrow_row_sse2(dst + x, src + x, width - x);
}

}  // namespace slx::hevc

SLX_END_AVX2

#endif

// The inverse DCT and the residual adds compiled for AVX2: the SSE2 forms'
// pairs of coefficients times pairs of matrix rows, eight columns a step.
// The code after SLX_BEGIN_AVX2 is compiled for AVX2; the kernel table runs
// it only where the processor has AVX2.

#include <algorithm>

#include "hevc/decoder/recon_kernels.hpp"
#include "hevc/decoder/transform_matrix.hpp"

#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
#include <immintrin.h>

SLX_BEGIN_AVX2

namespace slx::hevc {
namespace {

// sums[n / 8] lane n % 8: the sum over k < count of in[k] * M[k][n]; in[count]
// is read when count is odd and must be 0.
template <int Size>
inline void multiply_wide(const PairedMatrix<Size>& m, const int16_t* in, uint32_t count, __m256i* sums) {
    for (int g = 0; g < Size / 8; ++g) sums[g] = _mm256_setzero_si256();
    for (uint32_t j = 0; 2 * j < count; ++j) {
        const __m256i both = _mm256_set1_epi32(coefficient_pair(in + 2 * j));
        for (int g = 0; g < Size / 8; ++g)
            sums[g] = _mm256_add_epi32(
                sums[g],
                _mm256_madd_epi16(both, _mm256_load_si256(reinterpret_cast<const __m256i*>(&m.pair[j][8 * g]))));
    }
}

// 16 samples plus 16 residuals saturated to 16 bits, clipped to 0..max. The
// pack works within each 128-bit lane, so its middle quarters swap back.
inline __m256i add_clipped(__m256i samples, __m256i lo, __m256i hi, __m256i max) {
    const __m256i residual = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xd8);
    const __m256i sum = _mm256_adds_epi16(residual, samples);
    return _mm256_min_epi16(_mm256_max_epi16(sum, _mm256_setzero_si256()), max);
}

}  // namespace

template <int Size>
void inverse_dct_avx2(const int32_t* coefficients, int32_t* residual, uint32_t max_x, uint32_t max_y,
                      unsigned bit_depth) {
    static_assert(Size >= 8);
    // The first stage's columns, stored transposed so that the second stage
    // gathers its rows from them.
    alignas(32) int16_t middle[Size * Size];
    int16_t in[Size + 1];
    __m256i sums[Size / 8];
    const __m256i first_round = _mm256_set1_epi32(64);
    for (uint32_t c = 0; c <= max_x; ++c) {
        for (uint32_t k = 0; k <= max_y; ++k) in[k] = static_cast<int16_t>(coefficients[k * Size + c]);
        in[max_y + 1] = 0;
        multiply_wide(paired_dct<Size>, in, max_y + 1, sums);
        // The packs are the clip to 16 bits.
        if constexpr (Size == 8) {
            const __m256i rounded = _mm256_srai_epi32(_mm256_add_epi32(sums[0], first_round), 7);
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(rounded, rounded), 0xd8);
            _mm_store_si128(reinterpret_cast<__m128i*>(middle + c * Size), _mm256_castsi256_si128(packed));
        } else {
            for (int g = 0; g < Size / 8; g += 2) {
                const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(sums[g], first_round), 7);
                const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(sums[g + 1], first_round), 7);
                _mm256_store_si256(reinterpret_cast<__m256i*>(middle + c * Size + 8 * g),
                                   _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xd8));
            }
        }
    }
    const unsigned shift = 20 - bit_depth;
    const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    for (int y = 0; y < Size; ++y) {
        for (uint32_t k = 0; k <= max_x; ++k) in[k] = middle[k * Size + static_cast<uint32_t>(y)];
        in[max_x + 1] = 0;
        multiply_wide(paired_dct<Size>, in, max_x + 1, sums);
        for (int g = 0; g < Size / 8; ++g)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(residual + y * Size + 8 * g),
                                _mm256_sra_epi32(_mm256_add_epi32(sums[g], round), count));
    }
}

template void inverse_dct_avx2<8>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);
template void inverse_dct_avx2<16>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);
template void inverse_dct_avx2<32>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);

void add_residual_avx2(uint16_t* samples, size_t stride, const int32_t* residual, unsigned size, unsigned bit_depth) {
    if (size < 16) return add_residual_sse2(samples, stride, residual, size, bit_depth);
    const __m256i max = _mm256_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for (unsigned y = 0; y < size; ++y, samples += stride, residual += size)
        for (unsigned x = 0; x < size; x += 16) {
            auto* at = reinterpret_cast<__m256i*>(samples + x);
            const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(residual + x));
            const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(residual + x + 8));
            _mm256_storeu_si256(at, add_clipped(_mm256_loadu_si256(at), lo, hi, max));
        }
}

void add_residual_dc_avx2(uint16_t* samples, size_t stride, int32_t value, unsigned size, unsigned bit_depth) {
    if (size < 16) return add_residual_dc_sse2(samples, stride, value, size, bit_depth);
    const __m256i max = _mm256_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    const __m256i dc = _mm256_set1_epi32(value);
    for (unsigned y = 0; y < size; ++y, samples += stride)
        for (unsigned x = 0; x < size; x += 16) {
            auto* at = reinterpret_cast<__m256i*>(samples + x);
            _mm256_storeu_si256(at, add_clipped(_mm256_loadu_si256(at), dc, dc, max));
        }
}

}  // namespace slx::hevc

SLX_END_AVX2

#endif

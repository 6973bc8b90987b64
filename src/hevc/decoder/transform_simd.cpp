// SSE2 forms of the inverse DCT and DST and of the residual add. They multiply
// pairs of coefficients by pairs of matrix rows with _mm_madd_epi16: with
// coefficients and intermediates inside 16 bits, every sum is exact in 32.

#ifdef __SSE2__

#include <emmintrin.h>

#include <algorithm>

#include "hevc/decoder/recon_kernels.hpp"
#include "hevc/decoder/transform_matrix.hpp"

namespace slx::hevc {
namespace {

// sums[n / 4] lane n % 4: the sum over k < count of in[k] * M[k][n]; in[count]
// is read when count is odd and must be 0.
template <int Size>
inline void multiply(const PairedMatrix<Size>& m, const int16_t* in, uint32_t count, __m128i* sums) {
    for (int g = 0; g < Size / 4; ++g) sums[g] = _mm_setzero_si128();
    for (uint32_t j = 0; 2 * j < count; ++j) {
        const __m128i both = _mm_set1_epi32(coefficient_pair(in + 2 * j));
        for (int g = 0; g < Size / 4; ++g)
            sums[g] = _mm_add_epi32(
                sums[g], _mm_madd_epi16(both, _mm_load_si128(reinterpret_cast<const __m128i*>(&m.pair[j][4 * g]))));
    }
}

}  // namespace

template <int Size>
void inverse_dct_sse2(const int32_t* coefficients, int32_t* residual, uint32_t max_x, uint32_t max_y,
                      unsigned bit_depth) {
    // The first stage's columns, stored transposed so that the second stage
    // gathers its rows from them.
    alignas(16) int16_t middle[Size * Size];
    int16_t in[Size + 1];
    __m128i sums[Size / 4];
    const __m128i first_round = _mm_set1_epi32(64);
    for (uint32_t c = 0; c <= max_x; ++c) {
        for (uint32_t k = 0; k <= max_y; ++k) in[k] = static_cast<int16_t>(coefficients[k * Size + c]);
        in[max_y + 1] = 0;
        multiply(paired_dct<Size>, in, max_y + 1, sums);
        if constexpr (Size == 4) {
            const __m128i rounded = _mm_srai_epi32(_mm_add_epi32(sums[0], first_round), 7);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(middle + c * Size), _mm_packs_epi32(rounded, rounded));
        } else {
            for (int g = 0; g < Size / 4; g += 2) {
                const __m128i lo = _mm_srai_epi32(_mm_add_epi32(sums[g], first_round), 7);
                const __m128i hi = _mm_srai_epi32(_mm_add_epi32(sums[g + 1], first_round), 7);
                // The pack is the clip to 16 bits.
                _mm_store_si128(reinterpret_cast<__m128i*>(middle + c * Size + 4 * g), _mm_packs_epi32(lo, hi));
            }
        }
    }
    const unsigned shift = 20 - bit_depth;
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    for (int y = 0; y < Size; ++y) {
        for (uint32_t k = 0; k <= max_x; ++k) in[k] = middle[k * Size + static_cast<uint32_t>(y)];
        in[max_x + 1] = 0;
        multiply(paired_dct<Size>, in, max_x + 1, sums);
        for (int g = 0; g < Size / 4; ++g)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + y * Size + 4 * g),
                             _mm_sra_epi32(_mm_add_epi32(sums[g], round), count));
    }
}

template void inverse_dct_sse2<4>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);
template void inverse_dct_sse2<8>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);
template void inverse_dct_sse2<16>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);
template void inverse_dct_sse2<32>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);

// The 4x4 DST as the DCT's path does it, every coefficient taken.
void inverse_dst_4x4_sse2(const int32_t* coefficients, int32_t* residual, unsigned bit_depth) {
    alignas(16) int16_t middle[16];
    int16_t in[4];
    __m128i sums[1];
    const __m128i first_round = _mm_set1_epi32(64);
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 4; ++k) in[k] = static_cast<int16_t>(coefficients[k * 4 + c]);
        multiply(paired_dst, in, 4, sums);
        const __m128i rounded = _mm_srai_epi32(_mm_add_epi32(sums[0], first_round), 7);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(middle + c * 4), _mm_packs_epi32(rounded, rounded));
    }
    const unsigned shift = 20 - bit_depth;
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    for (int y = 0; y < 4; ++y) {
        for (int k = 0; k < 4; ++k) in[k] = middle[k * 4 + y];
        multiply(paired_dst, in, 4, sums);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + y * 4),
                         _mm_sra_epi32(_mm_add_epi32(sums[0], round), count));
    }
}

// The residual saturated to 16 bits first: beyond that range the clip to the
// samples gives the same result.
void add_residual_sse2(uint16_t* samples, size_t stride, const int32_t* residual, unsigned size, unsigned bit_depth) {
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    const __m128i zero = _mm_setzero_si128();
    for (unsigned y = 0; y < size; ++y, samples += stride, residual += size) {
        for (unsigned x = 0; x < size; x += 8) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + x));
            if (size == 4) {
                const __m128i sum =
                    _mm_adds_epi16(_mm_packs_epi32(lo, lo), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples)));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(samples), _mm_min_epi16(_mm_max_epi16(sum, zero), max));
                break;
            }
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + x + 4));
            const __m128i sum =
                _mm_adds_epi16(_mm_packs_epi32(lo, hi), _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + x), _mm_min_epi16(_mm_max_epi16(sum, zero), max));
        }
    }
}

// The value saturated to 16 bits first, as the residual above.
void add_residual_dc_sse2(uint16_t* samples, size_t stride, int32_t value, unsigned size, unsigned bit_depth) {
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    const __m128i zero = _mm_setzero_si128();
    const __m128i dc = _mm_set1_epi16(static_cast<int16_t>(std::clamp(value, -32768, 32767)));
    for (unsigned y = 0; y < size; ++y, samples += stride) {
        if (size == 4) {
            const __m128i sum = _mm_adds_epi16(dc, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(samples), _mm_min_epi16(_mm_max_epi16(sum, zero), max));
            continue;
        }
        for (unsigned x = 0; x < size; x += 8) {
            const __m128i sum = _mm_adds_epi16(dc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + x), _mm_min_epi16(_mm_max_epi16(sum, zero), max));
        }
    }
}

}  // namespace slx::hevc

#endif

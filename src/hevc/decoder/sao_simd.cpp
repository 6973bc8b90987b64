// SSE2 forms of the sample adaptive offsets. SSE2 has no table look-up, so
// each offset of the table is added where its band or edge class matches:
// band offsets have four nonzero entries, edge offsets five classes.

#ifdef __SSE2__

#include <emmintrin.h>

#include "hevc/decoder/filter_kernels.hpp"

namespace slx::hevc {
namespace {

inline __m128i load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline void store_clipped(uint16_t* p, __m128i sum, __m128i max) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_min_epi16(_mm_max_epi16(sum, _mm_setzero_si128()), max));
}

}  // namespace

void sao_band_sse2(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                   unsigned height, const int16_t* table, unsigned bit_depth) {
    __m128i bands[32], offsets[32];
    int used = 0;
    for (int band = 0; band < 32; ++band) {
        if (!table[band]) continue;
        bands[used] = _mm_set1_epi16(static_cast<int16_t>(band));
        offsets[used++] = _mm_set1_epi16(table[band]);
    }
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(bit_depth - 5));
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    const unsigned vector_width = width & ~7u;
    for (unsigned y = 0; y < height; ++y) {
        const uint16_t* in = src + y * src_stride;
        uint16_t* out = dst + y * dst_stride;
        for (unsigned x = 0; x < vector_width; x += 8) {
            const __m128i samples = load(in + x);
            const __m128i band = _mm_srl_epi16(samples, shift);
            __m128i offset = _mm_setzero_si128();
            for (int i = 0; i < used; ++i)
                offset = _mm_or_si128(offset, _mm_and_si128(_mm_cmpeq_epi16(band, bands[i]), offsets[i]));
            store_clipped(out + x, _mm_adds_epi16(samples, offset), max);
        }
    }
    if (vector_width < width)
        sao_band_scalar(dst + vector_width, dst_stride, src + vector_width, src_stride, width - vector_width, height,
                        table, bit_depth);
}

void sao_edge_sse2(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                   unsigned height, ptrdiff_t neighbour, const int16_t* offsets, unsigned bit_depth) {
    __m128i classes[5], class_offsets[5];
    for (int c = 0; c < 5; ++c) {
        classes[c] = _mm_set1_epi16(static_cast<int16_t>(c - 2));
        class_offsets[c] = _mm_set1_epi16(offsets[c]);
    }
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    // Sign(s - n) as the difference of two comparison masks.
    const auto sign = [](__m128i s, __m128i n) { return _mm_sub_epi16(_mm_cmpgt_epi16(n, s), _mm_cmpgt_epi16(s, n)); };
    const unsigned vector_width = width & ~7u;
    for (unsigned y = 0; y < height; ++y) {
        const uint16_t* in = src + y * src_stride;
        uint16_t* out = dst + y * dst_stride;
        for (unsigned x = 0; x < vector_width; x += 8) {
            const __m128i samples = load(in + x);
            // The class less 2: the sum of the two signs.
            const __m128i edge_class =
                _mm_add_epi16(sign(samples, load(in + x + neighbour)), sign(samples, load(in + x - neighbour)));
            __m128i offset = _mm_setzero_si128();
            for (int c = 0; c < 5; ++c)
                offset = _mm_or_si128(offset, _mm_and_si128(_mm_cmpeq_epi16(edge_class, classes[c]), class_offsets[c]));
            store_clipped(out + x, _mm_adds_epi16(samples, offset), max);
        }
    }
    if (vector_width < width)
        sao_edge_scalar(dst + vector_width, dst_stride, src + vector_width, src_stride, width - vector_width, height,
                        neighbour, offsets, bit_depth);
}

}  // namespace slx::hevc

#endif

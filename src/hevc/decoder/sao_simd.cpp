// SSE2 forms of the sample adaptive offsets. SSE2 has no table look-up, so
// each offset of the table is added where its band or edge class matches:
// band offsets have four nonzero entries, edge offsets five classes.

#ifdef __SSE2__

#include <emmintrin.h>

#include "hevc/decoder/filter_kernels.hpp"

namespace slx::hevc {
namespace {

inline __m128i load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The offsets of `count` labels: a sample whose label equals labels[i] takes offsets[i].
struct LabelledOffsets {
    __m128i labels[32], offsets[32];
    int count = 0;

    void add(int label, int16_t offset) {
        labels[count] = _mm_set1_epi16(static_cast<int16_t>(label));
        offsets[count++] = _mm_set1_epi16(offset);
    }
    __m128i of(__m128i label) const {
        __m128i offset = _mm_setzero_si128();
        for (int i = 0; i < count; ++i)
            offset = _mm_or_si128(offset, _mm_and_si128(_mm_cmpeq_epi16(label, labels[i]), offsets[i]));
        return offset;
    }
};

// Adds to each sample of the first vector_width columns the offset of its
// label, label(in) giving those of the 8 samples at in, and clips the sums.
template <class Label>
void add_offsets(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned vector_width,
                 unsigned height, const LabelledOffsets& offsets, unsigned bit_depth, Label label) {
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for (unsigned y = 0; y < height; ++y, src += src_stride, dst += dst_stride) {
        for (unsigned x = 0; x < vector_width; x += 8) {
            const __m128i sum = _mm_adds_epi16(load(src + x), offsets.of(label(src + x)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                             _mm_min_epi16(_mm_max_epi16(sum, _mm_setzero_si128()), max));
        }
    }
}

}  // namespace

void sao_band_sse2(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                   unsigned height, const int16_t* table, unsigned bit_depth) {
    LabelledOffsets offsets;
    for (int band = 0; band < 32; ++band)
        if (table[band]) offsets.add(band, table[band]);
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(bit_depth - 5));
    const unsigned vector_width = width & ~7u;
    add_offsets(dst, dst_stride, src, src_stride, vector_width, height, offsets, bit_depth,
                [shift](const uint16_t* in) { return _mm_srl_epi16(load(in), shift); });
    if (vector_width < width)
        sao_band_scalar(dst + vector_width, dst_stride, src + vector_width, src_stride, width - vector_width, height,
                        table, bit_depth);
}

void sao_edge_sse2(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                   unsigned height, ptrdiff_t neighbour, const int16_t* offsets, unsigned bit_depth) {
    // Labelled by the class less 2: the sum of the two signs.
    LabelledOffsets classes;
    for (int c = 0; c < 5; ++c) classes.add(c - 2, offsets[c]);
    // Sign(s - n) as the difference of two comparison masks.
    const auto sign = [](__m128i s, __m128i n) { return _mm_sub_epi16(_mm_cmpgt_epi16(n, s), _mm_cmpgt_epi16(s, n)); };
    const unsigned vector_width = width & ~7u;
    add_offsets(dst, dst_stride, src, src_stride, vector_width, height, classes, bit_depth,
                [sign, neighbour](const uint16_t* in) {
                    const __m128i samples = load(in);
                    return _mm_add_epi16(sign(samples, load(in + neighbour)), sign(samples, load(in - neighbour)));
                });
    if (vector_width < width)
        sao_edge_scalar(dst + vector_width, dst_stride, src + vector_width, src_stride, width - vector_width, height,
                        neighbour, offsets, bit_depth);
}

}  // namespace slx::hevc

#endif

// SSE2 forms of interpolation and of writing predictions. Filter taps are
// applied in pairs with _mm_madd_epi16, so every sum is exact in 32 bits at
// any bit depth. Outputs are 16-bit intermediate samples less the offset;
// the first pass of two keeps its rows less the offset too, which the second
// pass's taps (summing to 64) carry through exactly.

#ifdef __SSE2__

#include <emmintrin.h>

#include "hevc/decoder/inter_kernels.hpp"

namespace slx::hevc {
namespace {

// Taps 2j and 2j + 1 side by side in every 32-bit lane.
template <int Taps>
struct TapPairs {
    __m128i pair[Taps / 2];

    explicit TapPairs(const int8_t* taps) {
        for (int j = 0; j < Taps / 2; ++j)
            pair[j] = _mm_set1_epi32(
                static_cast<int32_t>(static_cast<uint16_t>(taps[2 * j]) |
                                     (static_cast<uint32_t>(static_cast<uint16_t>(taps[2 * j + 1])) << 16)));
    }
};

inline __m128i load4(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline __m128i load8(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// The filtered sums of 8 (or, with Four, 4) outputs whose first sample is p;
// the taps reach p[(i - Taps / 2 + 1) * step]. Samples are 16-bit lanes.
template <int Taps, bool Four, class Sample>
inline void filter(const Sample* p, ptrdiff_t step, const TapPairs<Taps>& taps, __m128i& lo, __m128i& hi) {
    constexpr int before = Taps / 2 - 1;
    lo = hi = _mm_setzero_si128();
    for (int j = 0; j < Taps / 2; ++j) {
        const Sample* first = p + (2 * j - before) * step;
        const __m128i a = Four ? load4(first) : load8(first);
        const __m128i b = Four ? load4(first + step) : load8(first + step);
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), taps.pair[j]));
        if (!Four) hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), taps.pair[j]));
    }
}

inline void store8(int16_t* out, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }
inline void store4(int16_t* out, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v); }

// One row of width outputs, 8 then 4 at a time: each sum shifted right,
// less bias. The shifted sums lie within 16 bits.
template <int Taps, class Sample>
inline void filter_row(int16_t* out, const Sample* src, ptrdiff_t step, unsigned width, const TapPairs<Taps>& taps,
                       __m128i shift, __m128i bias) {
    __m128i lo, hi;
    unsigned x = 0;
    for (; x + 8 <= width; x += 8) {
        filter<Taps, false>(src + x, step, taps, lo, hi);
        store8(out + x, _mm_sub_epi16(_mm_packs_epi32(_mm_sra_epi32(lo, shift), _mm_sra_epi32(hi, shift)), bias));
    }
    if (x < width) {
        filter<Taps, true>(src + x, step, taps, lo, hi);
        const __m128i shifted = _mm_sra_epi32(lo, shift);
        store4(out + x, _mm_sub_epi16(_mm_packs_epi32(shifted, shifted), bias));
    }
}

template <int Taps>
void interpolate_vectors(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                         const int8_t* fx, const int8_t* fy, bool x_frac, bool y_frac, unsigned bit_depth) {
    const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(intermediate_offset));
    if (!x_frac && !y_frac) {
        // Samples of up to 10 bits shifted to 14 fit 16-bit lanes.
        const __m128i shift3 = _mm_cvtsi32_si128(static_cast<int>(14 - bit_depth));
        for (unsigned y = 0; y < height; ++y, src += stride, out += width) {
            unsigned x = 0;
            for (; x + 8 <= width; x += 8)
                store8(out + x, _mm_sub_epi16(_mm_sll_epi16(load8(src + x), shift3), offset));
            if (x < width) store4(out + x, _mm_sub_epi16(_mm_sll_epi16(load4(src + x), shift3), offset));
        }
        return;
    }
    const __m128i shift1 = _mm_cvtsi32_si128(static_cast<int>(bit_depth - 8 < 4 ? bit_depth - 8 : 4));
    const TapPairs<Taps> horizontal(fx), vertical(fy);
    if (!y_frac) {
        for (unsigned y = 0; y < height; ++y, src += stride, out += width)
            filter_row(out, src, 1, width, horizontal, shift1, offset);
        return;
    }
    if (!x_frac) {
        for (unsigned y = 0; y < height; ++y, src += stride, out += width)
            filter_row(out, src, stride, width, vertical, shift1, offset);
        return;
    }
    constexpr int before = Taps / 2 - 1;
    int16_t rows[(max_pred_width + Taps - 1) * max_pred_width];
    const unsigned row_count = height + Taps - 1;
    const uint16_t* row_src = src - before * stride;
    for (unsigned y = 0; y < row_count; ++y, row_src += stride)
        filter_row(rows + y * width, row_src, 1, width, horizontal, shift1, offset);
    const int16_t* column = rows + before * width;
    const __m128i shift2 = _mm_cvtsi32_si128(6);
    for (unsigned y = 0; y < height; ++y, out += width, column += width)
        filter_row(out, column, static_cast<ptrdiff_t>(width), width, vertical, shift2, _mm_setzero_si128());
}

// Shifts 8 (or 4) 32-bit sums right and clips them into the samples; lanes
// beyond 16 bits saturate, which the clip absorbs.
inline __m128i shift_clip(__m128i lo, __m128i hi, __m128i shift, __m128i max) {
    const __m128i packed = _mm_packs_epi32(_mm_sra_epi32(lo, shift), _mm_sra_epi32(hi, shift));
    return _mm_min_epi16(_mm_max_epi16(packed, _mm_setzero_si128()), max);
}

inline void store_samples(uint16_t* samples, __m128i v, bool four) {
    if (four) _mm_storel_epi64(reinterpret_cast<__m128i*>(samples), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(samples), v);
}

// Walks a block 8 then 4 samples at a time; make(x, four) gives the 8 (or
// 4) finished samples at column x of the current row.
template <class Make>
inline void for_each_vector(uint16_t* samples, ptrdiff_t stride, unsigned width, unsigned height, Make make) {
    for (unsigned y = 0; y < height; ++y, samples += stride) {
        unsigned x = 0;
        for (; x + 8 <= width; x += 8) store_samples(samples + x, make(y * width + x, false), false);
        if (x < width) store_samples(samples + x, make(y * width + x, true), true);
    }
}

inline __m128i load_in(const int16_t* in, bool four) { return four ? load4(in) : load8(in); }

// Lanes (a, b) weighted by a pair of 16-bit factors, as 32-bit sums.
inline void weigh(__m128i a, __m128i b, __m128i pair, __m128i add, __m128i& lo, __m128i& hi) {
    lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair), add);
    hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), pair), add);
}

inline __m128i pair16(int32_t first, int32_t second) {
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first) |
                                               (static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16)));
}

}  // namespace

void interpolate_luma_sse2(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                           unsigned x_frac, unsigned y_frac, unsigned bit_depth) {
    if (width % 4) return interpolate_luma_scalar(out, src, stride, width, height, x_frac, y_frac, bit_depth);
    interpolate_vectors<8>(out, src, stride, width, height, luma_taps[x_frac], luma_taps[y_frac], x_frac, y_frac,
                           bit_depth);
}

void interpolate_chroma_sse2(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                             unsigned x_frac, unsigned y_frac, unsigned bit_depth) {
    if (width % 4) return interpolate_chroma_scalar(out, src, stride, width, height, x_frac, y_frac, bit_depth);
    interpolate_vectors<4>(out, src, stride, width, height, chroma_taps[x_frac], chroma_taps[y_frac], x_frac, y_frac,
                           bit_depth);
}

void put_uni_sse2(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                  unsigned bit_depth) {
    if (width % 4) return put_uni_scalar(samples, stride, in, width, height, bit_depth);
    // The offset and rounding added in 16 bits: a sum that saturates lies far
    // above the largest sample after the shift, as the clip makes it.
    const unsigned shift = 14 - bit_depth;
    const __m128i add = _mm_set1_epi16(static_cast<int16_t>(intermediate_offset + (1 << (shift - 1))));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_vector(samples, stride, width, height, [&](unsigned i, bool four) {
        const __m128i v = _mm_sra_epi16(_mm_adds_epi16(load_in(in + i, four), add), count);
        return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), max);
    });
}

void put_bi_sse2(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                 unsigned height, unsigned bit_depth) {
    if (width % 4) return put_bi_scalar(samples, stride, in0, in1, width, height, bit_depth);
    const unsigned shift = 15 - bit_depth;
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i add = _mm_set1_epi32(2 * intermediate_offset + (1 << (shift - 1)));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_vector(samples, stride, width, height, [&](unsigned i, bool four) {
        __m128i lo, hi;
        weigh(load_in(in0 + i, four), load_in(in1 + i, four), ones, add, lo, hi);
        return shift_clip(lo, hi, count, max);
    });
}

void average_sse2(uint16_t* samples, ptrdiff_t stride, const uint16_t* a, ptrdiff_t a_stride, const uint16_t* b,
                  ptrdiff_t b_stride, unsigned width, unsigned height) {
    if (width % 4) return average_scalar(samples, stride, a, a_stride, b, b_stride, width, height);
    for (unsigned y = 0; y < height; ++y, samples += stride, a += a_stride, b += b_stride) {
        unsigned x = 0;
        for (; x + 8 <= width; x += 8) store_samples(samples + x, _mm_avg_epu16(load8(a + x), load8(b + x)), false);
        if (x < width) store_samples(samples + x, _mm_avg_epu16(load4(a + x), load4(b + x)), true);
    }
}

void put_weighted_uni_sse2(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                           unsigned bit_depth, unsigned log2_wd, int32_t weight, int32_t offset) {
    if (width % 4)
        return put_weighted_uni_scalar(samples, stride, in, width, height, bit_depth, log2_wd, weight, offset);
    // ((in + offset) * weight + round) >> log2_wd, then plus offset, as one
    // multiply-add of (in, intermediate offset) by (weight, weight) and one
    // shift of the sum with the rounding and the offset shifted up.
    const __m128i pair = pair16(weight, weight);
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(intermediate_offset));
    const int32_t round = log2_wd >= 1 ? 1 << (log2_wd - 1) : 0;
    const __m128i add = _mm_set1_epi32(round + offset * (1 << log2_wd));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(log2_wd));
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_vector(samples, stride, width, height, [&](unsigned i, bool four) {
        __m128i lo, hi;
        weigh(load_in(in + i, four), bias, pair, add, lo, hi);
        return shift_clip(lo, hi, count, max);
    });
}

void put_weighted_bi_sse2(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                          unsigned height, unsigned bit_depth, unsigned log2_wd, int32_t weight0, int32_t weight1,
                          int32_t offset0, int32_t offset1) {
    if (width % 4)
        return put_weighted_bi_scalar(samples, stride, in0, in1, width, height, bit_depth, log2_wd, weight0, weight1,
                                      offset0, offset1);
    const __m128i pair = pair16(weight0, weight1);
    const __m128i add =
        _mm_set1_epi32((offset0 + offset1 + 1) * (1 << log2_wd) + intermediate_offset * (weight0 + weight1));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(log2_wd + 1));
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_vector(samples, stride, width, height, [&](unsigned i, bool four) {
        __m128i lo, hi;
        weigh(load_in(in0 + i, four), load_in(in1 + i, four), pair, add, lo, hi);
        return shift_clip(lo, hi, count, max);
    });
}

}  // namespace slx::hevc

#endif

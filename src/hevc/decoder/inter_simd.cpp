// SSE2 forms of interpolation and of writing predictions. Filter taps are
// applied in pairs with _mm_madd_epi16, so every sum is exact in 32 bits at
// any bit depth; the first pass of two is kept in 16 bits, which holds it.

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

inline void store32(int32_t* out, __m128i lo) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lo); }

// One row of width outputs, 8 then 4 at a time, each sum shifted right.
template <int Taps, class Sample>
inline void filter_row(int32_t* out, const Sample* src, ptrdiff_t step, unsigned width, const TapPairs<Taps>& taps,
                       __m128i shift) {
    __m128i lo, hi;
    unsigned x = 0;
    for (; x + 8 <= width; x += 8) {
        filter<Taps, false>(src + x, step, taps, lo, hi);
        store32(out + x, _mm_sra_epi32(lo, shift));
        store32(out + x + 4, _mm_sra_epi32(hi, shift));
    }
    if (x < width) {
        filter<Taps, true>(src + x, step, taps, lo, hi);
        store32(out + x, _mm_sra_epi32(lo, shift));
    }
}

// The same row kept in 16 bits, for the second pass.
template <int Taps>
inline void filter_row16(int16_t* out, const uint16_t* src, unsigned width, const TapPairs<Taps>& taps, __m128i shift) {
    __m128i lo, hi;
    unsigned x = 0;
    for (; x + 8 <= width; x += 8) {
        filter<Taps, false>(src + x, 1, taps, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packs_epi32(_mm_sra_epi32(lo, shift), _mm_sra_epi32(hi, shift)));
    }
    if (x < width) {
        filter<Taps, true>(src + x, 1, taps, lo, hi);
        const __m128i packed = _mm_packs_epi32(_mm_sra_epi32(lo, shift), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), packed);
    }
}

template <int Taps>
void interpolate_vectors(int32_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                         const int8_t* fx, const int8_t* fy, bool x_frac, bool y_frac, unsigned bit_depth) {
    const __m128i shift1 = _mm_cvtsi32_si128(static_cast<int>(bit_depth - 8 < 4 ? bit_depth - 8 : 4));
    if (!x_frac && !y_frac) {
        const __m128i shift3 = _mm_cvtsi32_si128(static_cast<int>(14 - bit_depth));
        const __m128i zero = _mm_setzero_si128();
        for (unsigned y = 0; y < height; ++y, src += stride, out += width)
            for (unsigned x = 0; x < width; x += 4)
                store32(out + x, _mm_sll_epi32(_mm_unpacklo_epi16(load4(src + x), zero), shift3));
        return;
    }
    const TapPairs<Taps> horizontal(fx), vertical(fy);
    if (!y_frac) {
        for (unsigned y = 0; y < height; ++y, src += stride, out += width)
            filter_row(out, src, 1, width, horizontal, shift1);
        return;
    }
    if (!x_frac) {
        for (unsigned y = 0; y < height; ++y, src += stride, out += width)
            filter_row(out, src, stride, width, vertical, shift1);
        return;
    }
    constexpr int before = Taps / 2 - 1;
    int16_t rows[(max_pred_width + Taps - 1) * max_pred_width];
    const unsigned row_count = height + Taps - 1;
    const uint16_t* row_src = src - before * stride;
    for (unsigned y = 0; y < row_count; ++y, row_src += stride)
        filter_row16(rows + y * width, row_src, width, horizontal, shift1);
    const int16_t* column = rows + before * width;
    const __m128i shift2 = _mm_cvtsi32_si128(6);
    for (unsigned y = 0; y < height; ++y, out += width, column += width)
        filter_row(out, column, static_cast<ptrdiff_t>(width), width, vertical, shift2);
}

// Rounds 8 (or 4) 32-bit sums by shift, adds offset and clips them into the
// samples; lanes beyond 16 bits saturate, which the clip absorbs.
inline __m128i round_clip(__m128i lo, __m128i hi, __m128i shift, __m128i max) {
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

// 8 (or 4) intermediate samples packed into 16-bit lanes.
inline __m128i load16(const int32_t* in, bool four) {
    const __m128i lo = load8(in);
    return _mm_packs_epi32(lo, four ? lo : load8(in + 4));
}

}  // namespace

void interpolate_luma_sse2(int32_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                           unsigned x_frac, unsigned y_frac, unsigned bit_depth) {
    if (width % 4) return interpolate_luma_scalar(out, src, stride, width, height, x_frac, y_frac, bit_depth);
    interpolate_vectors<8>(out, src, stride, width, height, luma_taps[x_frac], luma_taps[y_frac], x_frac, y_frac,
                           bit_depth);
}

void interpolate_chroma_sse2(int32_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                             unsigned x_frac, unsigned y_frac, unsigned bit_depth) {
    if (width % 4) return interpolate_chroma_scalar(out, src, stride, width, height, x_frac, y_frac, bit_depth);
    interpolate_vectors<4>(out, src, stride, width, height, chroma_taps[x_frac], chroma_taps[y_frac], x_frac, y_frac,
                           bit_depth);
}

void put_uni_sse2(uint16_t* samples, ptrdiff_t stride, const int32_t* in, unsigned width, unsigned height,
                  unsigned bit_depth) {
    if (width % 4) return put_uni_scalar(samples, stride, in, width, height, bit_depth);
    const unsigned shift = 14 - bit_depth;
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_vector(samples, stride, width, height, [&](unsigned i, bool four) {
        const __m128i lo = _mm_add_epi32(load8(in + i), round);
        const __m128i hi = four ? lo : _mm_add_epi32(load8(in + i + 4), round);
        return round_clip(lo, hi, count, max);
    });
}

void put_bi_sse2(uint16_t* samples, ptrdiff_t stride, const int32_t* in0, const int32_t* in1, unsigned width,
                 unsigned height, unsigned bit_depth) {
    if (width % 4) return put_bi_scalar(samples, stride, in0, in1, width, height, bit_depth);
    const unsigned shift = 15 - bit_depth;
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_vector(samples, stride, width, height, [&](unsigned i, bool four) {
        const __m128i lo = _mm_add_epi32(_mm_add_epi32(load8(in0 + i), load8(in1 + i)), round);
        const __m128i hi = four ? lo : _mm_add_epi32(_mm_add_epi32(load8(in0 + i + 4), load8(in1 + i + 4)), round);
        return round_clip(lo, hi, count, max);
    });
}

void put_weighted_uni_sse2(uint16_t* samples, ptrdiff_t stride, const int32_t* in, unsigned width, unsigned height,
                           unsigned bit_depth, unsigned log2_wd, int32_t weight, int32_t offset) {
    if (width % 4)
        return put_weighted_uni_scalar(samples, stride, in, width, height, bit_depth, log2_wd, weight, offset);
    // (in * weight + round) as one multiply-add of (in, 1) by (weight, round).
    const int32_t round = log2_wd >= 1 ? 1 << (log2_wd - 1) : 0;
    const __m128i pair =
        _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(weight) | (static_cast<uint32_t>(round) << 16)));
    const __m128i one = _mm_set1_epi16(1);
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(log2_wd));
    const __m128i offsets = _mm_set1_epi32(offset);
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    const __m128i none = _mm_setzero_si128();
    for_each_vector(samples, stride, width, height, [&](unsigned i, bool four) {
        const __m128i v = load16(in + i, four);
        const __m128i lo =
            _mm_add_epi32(_mm_sra_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v, one), pair), count), offsets);
        const __m128i hi =
            _mm_add_epi32(_mm_sra_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v, one), pair), count), offsets);
        return round_clip(lo, hi, none, max);
    });
}

void put_weighted_bi_sse2(uint16_t* samples, ptrdiff_t stride, const int32_t* in0, const int32_t* in1, unsigned width,
                          unsigned height, unsigned bit_depth, unsigned log2_wd, int32_t weight0, int32_t weight1,
                          int32_t offset0, int32_t offset1) {
    if (width % 4)
        return put_weighted_bi_scalar(samples, stride, in0, in1, width, height, bit_depth, log2_wd, weight0, weight1,
                                      offset0, offset1);
    const __m128i pair = _mm_set1_epi32(static_cast<int32_t>(
        static_cast<uint16_t>(weight0) | (static_cast<uint32_t>(static_cast<uint16_t>(weight1)) << 16)));
    const __m128i round = _mm_set1_epi32((offset0 + offset1 + 1) * (1 << log2_wd));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(log2_wd + 1));
    const __m128i max = _mm_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_vector(samples, stride, width, height, [&](unsigned i, bool four) {
        const __m128i a = load16(in0 + i, four), b = load16(in1 + i, four);
        const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair), round);
        const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), pair), round);
        return round_clip(lo, hi, count, max);
    });
}

}  // namespace slx::hevc

#endif

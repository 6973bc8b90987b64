// AVX2 forms of interpolation and of the default prediction writes: 16
// outputs a step, as one row of a block 16 samples wide or more or as two
// rows of an 8-wide one. Other widths take the SSE2 forms. Taps are applied
// in pairs with _mm256_madd_epi16, exact in 32 bits at any bit depth. The
// code after SLX_BEGIN_AVX2 is compiled for AVX2; the kernel table runs it
// only where the processor has AVX2.

#include "hevc/decoder/inter_kernels.hpp"

#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
#include <immintrin.h>

SLX_BEGIN_AVX2

namespace slx::hevc {
namespace {

// Taps 2j and 2j + 1 side by side in every 32-bit lane.
template <int Taps>
struct TapPairs {
    __m256i pair[Taps / 2];

    explicit TapPairs(const int8_t* taps) {
        for (int j = 0; j < Taps / 2; ++j)
            pair[j] = _mm256_set1_epi32(
                static_cast<int32_t>(static_cast<uint16_t>(taps[2 * j]) |
                                     (static_cast<uint32_t>(static_cast<uint16_t>(taps[2 * j + 1])) << 16)));
    }
};

inline __m128i load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m256i load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline __m256i halves(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Where a step's 16 inputs of one tap come from: 16 samples of a row, or 8
// of a row (low half) and 8 of another (high half); `second` is the second
// half's distance in samples, 0 for the same row again.
template <class Sample>
struct Step {
    const Sample* p;
    ptrdiff_t second;
    bool whole;

    __m256i at(ptrdiff_t offset) const {
        return whole ? load256(p + offset) : halves(load128(p + offset), load128(p + offset + second));
    }
};

// The filtered sums of a step whose taps reach p[(i - Taps / 2 + 1) * step]:
// lo holds outputs 0-3 and 8-11, hi 4-7 and 12-15, as unpacking leaves them.
template <int Taps, class Sample>
inline void filter(const Step<Sample>& in, ptrdiff_t step, const TapPairs<Taps>& taps, __m256i& lo, __m256i& hi) {
    constexpr int before = Taps / 2 - 1;
    lo = hi = _mm256_setzero_si256();
    for (int j = 0; j < Taps / 2; ++j) {
        const __m256i a = in.at((2 * j - before) * step);
        const __m256i b = in.at((2 * j - before + 1) * step);
        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), taps.pair[j]));
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), taps.pair[j]));
    }
}

// Stores a step's sums, shifted, as 32-bit outputs in order; `count` is 16
// or 8 (the low half only).
inline void store32(int32_t* out, __m256i lo, __m256i hi, __m128i shift, unsigned count) {
    lo = _mm256_sra_epi32(lo, shift);
    hi = _mm256_sra_epi32(hi, shift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    if (count == 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
}

// The same as 16-bit outputs, which packing leaves in order.
inline void store16(int16_t* out, __m256i lo, __m256i hi, __m128i shift, unsigned count) {
    const __m256i packed = _mm256_packs_epi32(_mm256_sra_epi32(lo, shift), _mm256_sra_epi32(hi, shift));
    if (count == 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}

// Walks the outputs of `rows` rows of `width` (a multiple of 16, or 8) with
// their inputs at src, the outputs packed row after row: step(in, at, count)
// makes the outputs from `at` on. An 8-wide block takes two rows a step and
// its last odd row alone.
template <class Sample, class Make>
inline void for_each_step(const Sample* src, ptrdiff_t stride, unsigned width, unsigned rows, Make step) {
    if (width == 8) {
        unsigned y = 0;
        for (; y + 2 <= rows; y += 2, src += 2 * stride) step(Step<Sample>{src, stride, false}, y * 8, 16u);
        if (y < rows) step(Step<Sample>{src, 0, false}, y * 8, 8u);
        return;
    }
    for (unsigned y = 0; y < rows; ++y, src += stride)
        for (unsigned x = 0; x < width; x += 16) step(Step<Sample>{src + x, 0, true}, y * width + x, 16u);
}

// The second pass over the first one's rows, packed with the width as their
// stride: output i reads rows[i + k * width], so the block is one run of
// width x height outputs whatever its width.
template <int Taps>
inline void filter_packed(int32_t* out, const int16_t* rows, unsigned width, unsigned height,
                          const TapPairs<Taps>& taps) {
    const __m128i shift2 = _mm_cvtsi32_si128(6);
    const unsigned count = width * height;
    const auto step = static_cast<ptrdiff_t>(width);
    __m256i lo, hi;
    unsigned i = 0;
    for (; i + 16 <= count; i += 16) {
        filter<Taps>(Step<int16_t>{rows + i, 0, true}, step, taps, lo, hi);
        store32(out + i, lo, hi, shift2, 16);
    }
    if (i < count) {
        filter<Taps>(Step<int16_t>{rows + i, 0, false}, step, taps, lo, hi);
        store32(out + i, lo, hi, shift2, 8);
    }
}

template <int Taps>
void interpolate_steps(int32_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                       const int8_t* fx, const int8_t* fy, bool x_frac, bool y_frac, unsigned bit_depth) {
    const __m128i shift1 = _mm_cvtsi32_si128(static_cast<int>(bit_depth - 8 < 4 ? bit_depth - 8 : 4));
    const TapPairs<Taps> horizontal(fx), vertical(fy);
    if (!y_frac || !x_frac) {
        const TapPairs<Taps>& taps = y_frac ? vertical : horizontal;
        const ptrdiff_t step = y_frac ? stride : 1;
        for_each_step(src, stride, width, height, [&](const Step<uint16_t>& in, unsigned at, unsigned count) {
            __m256i lo, hi;
            filter<Taps>(in, step, taps, lo, hi);
            store32(out + at, lo, hi, shift1, count);
        });
        return;
    }
    constexpr int before = Taps / 2 - 1;
    alignas(32) int16_t rows[(max_pred_width + Taps - 1) * max_pred_width];
    for_each_step(src - before * stride, stride, width, height + Taps - 1,
                  [&](const Step<uint16_t>& in, unsigned at, unsigned count) {
                      __m256i lo, hi;
                      filter<Taps>(in, 1, horizontal, lo, hi);
                      store16(rows + at, lo, hi, shift1, count);
                  });
    filter_packed<Taps>(out, rows + before * width, width, height, vertical);
}

// Whether the 16-output steps cover a block of this width; whole-sample
// blocks are only copies and stay with the SSE2 forms.
inline bool in_steps(unsigned width, unsigned x_frac, unsigned y_frac) {
    return (width % 16 == 0 || width == 8) && (x_frac || y_frac);
}

// Rounds 16 sums, in order in a and b, by shift and clips them into the
// samples of one row, or of two 8-wide rows at samples and samples + stride.
inline void put16(uint16_t* samples, ptrdiff_t stride, unsigned width, __m256i a, __m256i b, __m128i shift,
                  __m256i max) {
    const __m256i packed = _mm256_packs_epi32(_mm256_sra_epi32(a, shift), _mm256_sra_epi32(b, shift));
    const __m256i v = _mm256_min_epi16(_mm256_max_epi16(_mm256_permute4x64_epi64(packed, 0xD8), _mm256_setzero_si256()), max);
    if (width != 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples), v);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + stride), _mm256_extracti128_si256(v, 1));
    }
}

// Walks a block of width (a multiple of 16, or 8 with an even height) 16
// samples at a time: make(i) gives the 16 sums from intermediate sample i on.
template <class Make>
inline void for_each_put(uint16_t* samples, ptrdiff_t stride, unsigned width, unsigned height, __m128i shift,
                         __m256i max, Make make) {
    const unsigned rows_a_step = width == 8 ? 2 : 1;
    for (unsigned y = 0; y < height; y += rows_a_step, samples += rows_a_step * stride)
        for (unsigned x = 0; x < width; x += 16) {
            __m256i a, b;
            make(y * width + x, a, b);
            put16(samples + x, stride, width, a, b, shift, max);
        }
}

inline bool put_in_steps(unsigned width, unsigned height) {
    return width % 16 == 0 || (width == 8 && height % 2 == 0);
}

}  // namespace

void interpolate_luma_avx2(int32_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                           unsigned x_frac, unsigned y_frac, unsigned bit_depth) {
    if (!in_steps(width, x_frac, y_frac))
        return interpolate_luma_sse2(out, src, stride, width, height, x_frac, y_frac, bit_depth);
    interpolate_steps<8>(out, src, stride, width, height, luma_taps[x_frac], luma_taps[y_frac], x_frac, y_frac,
                         bit_depth);
}

void interpolate_chroma_avx2(int32_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                             unsigned x_frac, unsigned y_frac, unsigned bit_depth) {
    if (!in_steps(width, x_frac, y_frac))
        return interpolate_chroma_sse2(out, src, stride, width, height, x_frac, y_frac, bit_depth);
    interpolate_steps<4>(out, src, stride, width, height, chroma_taps[x_frac], chroma_taps[y_frac], x_frac, y_frac,
                         bit_depth);
}

void put_uni_avx2(uint16_t* samples, ptrdiff_t stride, const int32_t* in, unsigned width, unsigned height,
                  unsigned bit_depth) {
    if (!put_in_steps(width, height)) return put_uni_sse2(samples, stride, in, width, height, bit_depth);
    const unsigned shift = 14 - bit_depth;
    const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
    const __m256i max = _mm256_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_put(samples, stride, width, height, _mm_cvtsi32_si128(static_cast<int>(shift)), max,
                 [&](unsigned i, __m256i& a, __m256i& b) {
                     a = _mm256_add_epi32(load256(in + i), round);
                     b = _mm256_add_epi32(load256(in + i + 8), round);
                 });
}

void put_bi_avx2(uint16_t* samples, ptrdiff_t stride, const int32_t* in0, const int32_t* in1, unsigned width,
                 unsigned height, unsigned bit_depth) {
    if (!put_in_steps(width, height)) return put_bi_sse2(samples, stride, in0, in1, width, height, bit_depth);
    const unsigned shift = 15 - bit_depth;
    const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
    const __m256i max = _mm256_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_put(samples, stride, width, height, _mm_cvtsi32_si128(static_cast<int>(shift)), max,
                 [&](unsigned i, __m256i& a, __m256i& b) {
                     a = _mm256_add_epi32(_mm256_add_epi32(load256(in0 + i), load256(in1 + i)), round);
                     b = _mm256_add_epi32(_mm256_add_epi32(load256(in0 + i + 8), load256(in1 + i + 8)), round);
                 });
}

}  // namespace slx::hevc

SLX_END_AVX2

#endif

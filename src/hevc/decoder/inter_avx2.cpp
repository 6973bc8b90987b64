// AVX2 forms of interpolation and of the prediction writes: 16 outputs a
// step, as 16 columns of a row, 8 of two rows or 4 of four. Interpolation
// takes every width that is a multiple of 4, the writes the blocks 16
// samples wide or more and 8-wide ones; other widths take the SSE2 forms.
// Taps are applied in pairs with _mm256_madd_epi16, exact in 32 bits at any
// bit depth; outputs are 16-bit intermediate samples less the offset. The
// code after SLX_BEGIN_AVX2 is compiled for AVX2; the kernel table runs it
// only where the processor has AVX2.

#include "hevc/decoder/inter_kernels.hpp"

#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
#include <immintrin.h>

#include <algorithm>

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

inline __m128i load64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline __m128i load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m256i load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline __m256i halves(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// How a step's 16 lanes lie in a block: 16 samples of one row, 8 of each of
// two rows, or 4 of each of four.
enum class Shape : uint8_t { Row16, Rows8, Rows4 };

// The rows of one step: row i at p + offset[i]; where the block has fewer
// rows than the shape (`rows`), the last one is read again.
template <class Sample>
struct Step {
    const Sample* p;
    Shape shape;
    unsigned rows;
    ptrdiff_t offset[4];

    Step(const Sample* first, ptrdiff_t stride, Shape shape_, unsigned rows_) : p(first), shape(shape_), rows(rows_) {
        for (unsigned i = 0; i < 4; ++i) offset[i] = static_cast<ptrdiff_t>(i < rows ? i : rows - 1) * stride;
    }

    // The step's 16 inputs at a distance from each output.
    __m256i at(ptrdiff_t distance) const {
        const Sample* q = p + distance;
        switch (shape) {
            case Shape::Row16: return load256(q);
            case Shape::Rows8: return halves(load128(q), load128(q + offset[1]));
            case Shape::Rows4: break;
        }
        return halves(_mm_unpacklo_epi64(load64(q), load64(q + offset[1])),
                      _mm_unpacklo_epi64(load64(q + offset[2]), load64(q + offset[3])));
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

// Each tap in every 16-bit lane.
template <int Taps>
struct TapWords {
    __m256i word[Taps];

    explicit TapWords(const int8_t* taps) {
        for (int i = 0; i < Taps; ++i) word[i] = _mm256_set1_epi16(taps[i]);
    }
};

// The same sums of 8-bit samples, in order and in 16 bits: a sum of them
// lies within int16_t, and the partial sums that wrap on the way add up
// exactly modulo 2^16.
template <int Taps>
inline __m256i filter8(const Step<uint16_t>& in, ptrdiff_t step, const TapWords<Taps>& taps) {
    constexpr int before = Taps / 2 - 1;
    __m256i sum = _mm256_mullo_epi16(in.at(-before * step), taps.word[0]);
    for (int i = 1; i < Taps; ++i)
        sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(in.at((i - before) * step), taps.word[i]));
    return sum;
}

inline void store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline void store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Stores a step's 16 outputs, in order in v, into the rows of the shape
// pitch apart; rows the block lacks are left out.
inline void store16(int16_t* out, ptrdiff_t pitch, Shape shape, unsigned rows, __m256i v) {
    const __m128i low = _mm256_castsi256_si128(v), high = _mm256_extracti128_si256(v, 1);
    switch (shape) {
        case Shape::Row16: store256(out, v); return;
        case Shape::Rows8:
            store128(out, low);
            if (rows > 1) store128(out + pitch, high);
            return;
        case Shape::Rows4: {
            const __m128i lanes[4] = {low, _mm_unpackhi_epi64(low, low), high, _mm_unpackhi_epi64(high, high)};
            for (unsigned i = 0; i < rows; ++i) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * pitch), lanes[i]);
        }
    }
}

// The sums in unpacking order in lo and hi, shifted right, in order in 16
// bits less bias; the shifted sums lie within 16 bits.
inline __m256i shifted16(__m256i lo, __m256i hi, __m128i shift, __m256i bias) {
    return _mm256_sub_epi16(_mm256_packs_epi32(_mm256_sra_epi32(lo, shift), _mm256_sra_epi32(hi, shift)), bias);
}

// Walks a block of `rows` rows of `width` (a multiple of 4) inputs at src:
// 16 columns of a row a step, then 8 columns of two rows, then 4 of four.
// make(in, at) makes the step's outputs, packed row after row from `at`.
template <class Make>
inline void for_each_step(const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned rows, Make make) {
    const unsigned wide = width & ~15u;
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < wide; x += 16)
            make(Step(src + y * stride + x, stride, Shape::Row16, 1), y * width + x);
    unsigned x = wide;
    if (width - x >= 8) {
        for (unsigned y = 0; y < rows; y += 2)
            make(Step(src + y * stride + x, stride, Shape::Rows8, std::min(2u, rows - y)), y * width + x);
        x += 8;
    }
    if (x < width)
        for (unsigned y = 0; y < rows; y += 4)
            make(Step(src + y * stride + x, stride, Shape::Rows4, std::min(4u, rows - y)), y * width + x);
}

// The second pass over the first one's rows, packed with the width as their
// stride: output i reads rows[i + k * width], so the block is one run of
// width x height outputs whatever its width. The rows are already less the
// offset, and so are the outputs.
template <int Taps>
inline void filter_packed(int16_t* out, const int16_t* rows, unsigned width, unsigned height,
                          const TapPairs<Taps>& taps) {
    const __m128i shift2 = _mm_cvtsi32_si128(6);
    const unsigned count = width * height;
    const auto step = static_cast<ptrdiff_t>(width);
    unsigned i = 0;
    const auto run = [&](Shape shape, unsigned outputs) {
        __m256i lo, hi;
        filter<Taps>(Step(rows + i, 0, shape, 1), step, taps, lo, hi);
        store16(out + i, 0, shape, 1, shifted16(lo, hi, shift2, _mm256_setzero_si256()));
        i += outputs;
    };
    while (count - i >= 16) run(Shape::Row16, 16);
    if (count - i >= 8) run(Shape::Rows8, 8);
    if (count - i >= 4) run(Shape::Rows4, 4);
}

template <int Taps>
void interpolate_steps(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                       const int8_t* fx, const int8_t* fy, bool x_frac, bool y_frac, unsigned bit_depth) {
    const auto pitch = static_cast<ptrdiff_t>(width);
    const __m256i offset = _mm256_set1_epi16(static_cast<int16_t>(intermediate_offset));
    if (!x_frac && !y_frac) {
        // Samples of up to 10 bits shifted to 14 fit 16-bit lanes.
        const __m128i shift3 = _mm_cvtsi32_si128(static_cast<int>(14 - bit_depth));
        for_each_step(src, stride, width, height, [&](const Step<uint16_t>& in, unsigned at) {
            store16(out + at, pitch, in.shape, in.rows, _mm256_sub_epi16(_mm256_sll_epi16(in.at(0), shift3), offset));
        });
        return;
    }
    constexpr int before = Taps / 2 - 1;
    alignas(32) int16_t rows[(max_pred_width + Taps - 1) * max_pred_width];
    const TapPairs<Taps> vertical(fy);
    if (bit_depth == 8) {
        // No first shift at 8 bits: the sums are the outputs.
        const TapWords<Taps> taps(x_frac ? fx : fy);
        const ptrdiff_t step = x_frac ? 1 : stride;
        if (!y_frac || !x_frac) {
            for_each_step(src, stride, width, height, [&](const Step<uint16_t>& in, unsigned at) {
                store16(out + at, pitch, in.shape, in.rows, _mm256_sub_epi16(filter8<Taps>(in, step, taps), offset));
            });
            return;
        }
        for_each_step(
            src - before * stride, stride, width, height + Taps - 1, [&](const Step<uint16_t>& in, unsigned at) {
                store16(rows + at, pitch, in.shape, in.rows, _mm256_sub_epi16(filter8<Taps>(in, 1, taps), offset));
            });
        return filter_packed<Taps>(out, rows + before * width, width, height, vertical);
    }
    const __m128i shift1 = _mm_cvtsi32_si128(static_cast<int>(bit_depth - 8 < 4 ? bit_depth - 8 : 4));
    const TapPairs<Taps> horizontal(fx);
    if (!y_frac || !x_frac) {
        const TapPairs<Taps>& taps = y_frac ? vertical : horizontal;
        const ptrdiff_t step = y_frac ? stride : 1;
        for_each_step(src, stride, width, height, [&](const Step<uint16_t>& in, unsigned at) {
            __m256i lo, hi;
            filter<Taps>(in, step, taps, lo, hi);
            store16(out + at, pitch, in.shape, in.rows, shifted16(lo, hi, shift1, offset));
        });
        return;
    }
    for_each_step(src - before * stride, stride, width, height + Taps - 1, [&](const Step<uint16_t>& in, unsigned at) {
        __m256i lo, hi;
        filter<Taps>(in, 1, horizontal, lo, hi);
        store16(rows + at, pitch, in.shape, in.rows, shifted16(lo, hi, shift1, offset));
    });
    filter_packed<Taps>(out, rows + before * width, width, height, vertical);
}

// Clips 16 finished samples, in order, into one row, or into two 8-wide
// rows at samples and samples + stride.
inline void put16(uint16_t* samples, ptrdiff_t stride, unsigned width, __m256i v, __m256i max) {
    v = _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), max);
    if (width != 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples), v);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + stride), _mm256_extracti128_si256(v, 1));
    }
}

// Walks a block of width (a multiple of 16, or 8 with an even height) 16
// samples at a time: make(i) gives the 16 samples, before their clip, from
// intermediate sample i on.
template <class Make>
inline void for_each_put(uint16_t* samples, ptrdiff_t stride, unsigned width, unsigned height, __m256i max, Make make) {
    const unsigned rows_a_step = width == 8 ? 2 : 1;
    for (unsigned y = 0; y < height; y += rows_a_step, samples += rows_a_step * stride)
        for (unsigned x = 0; x < width; x += 16) put16(samples + x, stride, width, make(y * width + x), max);
}

inline bool put_in_steps(unsigned width, unsigned height) { return width % 16 == 0 || (width == 8 && height % 2 == 0); }

inline __m256i pair16(int32_t first, int32_t second) {
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first) |
                                                  (static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16)));
}

// Lanes (a, b) weighted by a pair of 16-bit factors plus add, shifted right,
// in order in 16 bits (saturated, which the clip absorbs).
inline __m256i weigh(__m256i a, __m256i b, __m256i pair, __m256i add, __m128i shift) {
    const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pair), add);
    const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pair), add);
    return _mm256_packs_epi32(_mm256_sra_epi32(lo, shift), _mm256_sra_epi32(hi, shift));
}

}  // namespace

void interpolate_luma_avx2(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                           unsigned x_frac, unsigned y_frac, unsigned bit_depth) {
    if (width % 4) return interpolate_luma_sse2(out, src, stride, width, height, x_frac, y_frac, bit_depth);
    interpolate_steps<8>(out, src, stride, width, height, luma_taps[x_frac], luma_taps[y_frac], x_frac, y_frac,
                         bit_depth);
}

void interpolate_chroma_avx2(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                             unsigned x_frac, unsigned y_frac, unsigned bit_depth) {
    if (width % 4) return interpolate_chroma_sse2(out, src, stride, width, height, x_frac, y_frac, bit_depth);
    interpolate_steps<4>(out, src, stride, width, height, chroma_taps[x_frac], chroma_taps[y_frac], x_frac, y_frac,
                         bit_depth);
}

void put_uni_avx2(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                  unsigned bit_depth) {
    if (!put_in_steps(width, height)) return put_uni_sse2(samples, stride, in, width, height, bit_depth);
    // The offset and rounding added in 16 bits: a sum that saturates lies far
    // above the largest sample after the shift, as the clip makes it.
    const unsigned shift = 14 - bit_depth;
    const __m256i add = _mm256_set1_epi16(static_cast<int16_t>(intermediate_offset + (1 << (shift - 1))));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m256i max = _mm256_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_put(samples, stride, width, height, max,
                 [&](unsigned i) { return _mm256_sra_epi16(_mm256_adds_epi16(load256(in + i), add), count); });
}

void put_bi_avx2(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                 unsigned height, unsigned bit_depth) {
    if (!put_in_steps(width, height)) return put_bi_sse2(samples, stride, in0, in1, width, height, bit_depth);
    const unsigned shift = 15 - bit_depth;
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i add = _mm256_set1_epi32(2 * intermediate_offset + (1 << (shift - 1)));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m256i max = _mm256_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_put(samples, stride, width, height, max,
                 [&](unsigned i) { return weigh(load256(in0 + i), load256(in1 + i), ones, add, count); });
}

void average_avx2(uint16_t* samples, ptrdiff_t stride, const uint16_t* a, ptrdiff_t a_stride, const uint16_t* b,
                  ptrdiff_t b_stride, unsigned width, unsigned height) {
    if (width % 16) return average_sse2(samples, stride, a, a_stride, b, b_stride, width, height);
    for (unsigned y = 0; y < height; ++y, samples += stride, a += a_stride, b += b_stride)
        for (unsigned x = 0; x < width; x += 16)
            store256(samples + x, _mm256_avg_epu16(load256(a + x), load256(b + x)));
}

void put_weighted_uni_avx2(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                           unsigned bit_depth, unsigned log2_wd, int32_t weight, int32_t offset) {
    if (!put_in_steps(width, height))
        return put_weighted_uni_sse2(samples, stride, in, width, height, bit_depth, log2_wd, weight, offset);
    // (in + intermediate offset) * weight as one multiply-add; the rounding
    // and the offset, shifted up, added before the shift.
    const __m256i pair = pair16(weight, weight);
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(intermediate_offset));
    const int32_t round = log2_wd >= 1 ? 1 << (log2_wd - 1) : 0;
    const __m256i add = _mm256_set1_epi32(round + offset * (1 << log2_wd));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(log2_wd));
    const __m256i max = _mm256_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_put(samples, stride, width, height, max,
                 [&](unsigned i) { return weigh(load256(in + i), bias, pair, add, count); });
}

void put_weighted_bi_avx2(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                          unsigned height, unsigned bit_depth, unsigned log2_wd, int32_t weight0, int32_t weight1,
                          int32_t offset0, int32_t offset1) {
    if (!put_in_steps(width, height))
        return put_weighted_bi_sse2(samples, stride, in0, in1, width, height, bit_depth, log2_wd, weight0, weight1,
                                    offset0, offset1);
    const __m256i pair = pair16(weight0, weight1);
    const __m256i add =
        _mm256_set1_epi32((offset0 + offset1 + 1) * (1 << log2_wd) + intermediate_offset * (weight0 + weight1));
    const __m128i count = _mm_cvtsi32_si128(static_cast<int>(log2_wd + 1));
    const __m256i max = _mm256_set1_epi16(static_cast<int16_t>((1 << bit_depth) - 1));
    for_each_put(samples, stride, width, height, max,
                 [&](unsigned i) { return weigh(load256(in0 + i), load256(in1 + i), pair, add, count); });
}

}  // namespace slx::hevc

SLX_END_AVX2

#endif

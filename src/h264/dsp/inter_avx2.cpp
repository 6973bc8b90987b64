// The inter prediction kernels compiled for AVX2. Luma: a 16-wide block's
// whole row in one 256-bit register of 16-bit lanes, where the SSE2 form
// needs two groups of 8. Chroma: both planes' rows side by side, both taps of
// a row in one byte multiply-add. Whole-sample blocks, other sizes, and
// blocks whose footprint leaves the plane take the SSE2 forms. The code after SLX_BEGIN_AVX2 is compiled for AVX2; the
// kernel table runs it only where the processor has AVX2.

#include "h264/dsp/kernels_impl.hpp"
#include "h264/dsp/sse2_memory_impl.hpp"
#include "h264/dsp/whole_sample_impl.hpp"

#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
#include <immintrin.h>

#include <cstdlib>

// Before the AVX2 region: the shared loads, stores and copies stay SSE2 code.
SLX_BEGIN_AVX2

#include "h264/dsp/luma_filter_impl.hpp"

namespace slx::h264::dsp {

namespace {

// The 16 samples from p on, widened to 16-bit lanes.
inline __m256i row16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The 256-bit register set of the shared filter arithmetic.
struct Avx2 {
    using reg = __m256i;
    static reg add16(reg a, reg b) { return _mm256_add_epi16(a, b); }
    static reg sub16(reg a, reg b) { return _mm256_sub_epi16(a, b); }
    template <int n>
    static reg shl16(reg a) {
        return _mm256_slli_epi16(a, n);
    }
    template <int n>
    static reg sar16(reg a) {
        return _mm256_srai_epi16(a, n);
    }
    static reg min16(reg a, reg b) { return _mm256_min_epi16(a, b); }
    static reg max16(reg a, reg b) { return _mm256_max_epi16(a, b); }
    static reg set16(int16_t v) { return _mm256_set1_epi16(v); }
    static reg unpacklo16(reg a, reg b) { return _mm256_unpacklo_epi16(a, b); }
    static reg unpackhi16(reg a, reg b) { return _mm256_unpackhi_epi16(a, b); }
    static reg madd16(reg a, reg b) { return _mm256_madd_epi16(a, b); }
    static reg add32(reg a, reg b) { return _mm256_add_epi32(a, b); }
    template <int n>
    static reg sar32(reg a) {
        return _mm256_srai_epi32(a, n);
    }
    static reg set32(int32_t v) { return _mm256_set1_epi32(v); }
    static reg packs32(reg a, reg b) { return _mm256_packs_epi32(a, b); }
};

constexpr int luma_rows = max_block + 5;

inline __m256i halves(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Each of 8 samples beside its right neighbour, so that one multiply-add of
// bytes weighs a pair: the chroma weights are at most 64 and fit a signed byte.
inline __m128i sample_pairs(const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_unpacklo_epi8(v, _mm_srli_si128(v, 1));
}

// The rows of both chroma planes side by side: an 8-wide row of Cb in the
// low 128 bits and Cr in the high ones, or a 4-wide row of Cb in the low 64
// bits and Cr in the next.
struct ChromaRows8 {
    using reg = __m256i;
    // Sample pairs across (each sample beside its right neighbour), and the plain row.
    static reg across(const uint8_t* cb, const uint8_t* cr, ptrdiff_t at) {
        return halves(sample_pairs(cb + at), sample_pairs(cr + at));
    }
    static reg row(const uint8_t* cb, const uint8_t* cr, ptrdiff_t at) {
        return halves(load8(cb + at), load8(cr + at));
    }
    static reg pair_rows(reg top, reg bottom) { return _mm256_unpacklo_epi8(top, bottom); }
    static reg weights(int left, int right) { return _mm256_set1_epi16(static_cast<int16_t>(left | right << 8)); }
    static reg madd(reg pairs, reg weights) { return _mm256_maddubs_epi16(pairs, weights); }
    static reg add(reg a, reg b) { return _mm256_add_epi16(a, b); }
    static reg set(int16_t v) { return _mm256_set1_epi16(v); }
    template <int n>
    static reg shift(reg a) {
        return _mm256_srli_epi16(a, n);
    }
    static void put(reg words, uint8_t* cb, uint8_t* cr, Store store) {
        const __m256i bytes = _mm256_packus_epi16(words, words);
        __m128i low = _mm256_castsi256_si128(bytes), high = _mm256_extracti128_si256(bytes, 1);
        if (store == Store::Average) {
            low = _mm_avg_epu8(low, load8(cb));
            high = _mm_avg_epu8(high, load8(cr));
        }
        store8(cb, low);
        store8(cr, high);
    }
};

struct ChromaRows4 {
    using reg = __m128i;
    static reg across(const uint8_t* cb, const uint8_t* cr, ptrdiff_t at) {
        return _mm_unpacklo_epi64(sample_pairs(cb + at), sample_pairs(cr + at));
    }
    static reg row(const uint8_t* cb, const uint8_t* cr, ptrdiff_t at) {
        return _mm_unpacklo_epi32(load4(cb + at), load4(cr + at));
    }
    static reg pair_rows(reg top, reg bottom) { return _mm_unpacklo_epi8(top, bottom); }
    static reg weights(int left, int right) { return _mm_set1_epi16(static_cast<int16_t>(left | right << 8)); }
    static reg madd(reg pairs, reg weights) { return _mm_maddubs_epi16(pairs, weights); }
    static reg add(reg a, reg b) { return _mm_add_epi16(a, b); }
    static reg set(int16_t v) { return _mm_set1_epi16(v); }
    template <int n>
    static reg shift(reg a) {
        return _mm_srli_epi16(a, n);
    }
    static void put(reg words, uint8_t* cb, uint8_t* cr, Store store) {
        __m128i bytes = _mm_packus_epi16(words, words);
        if (store == Store::Average) bytes = _mm_avg_epu8(bytes, _mm_unpacklo_epi32(load4(cb), load4(cr)));
        store4(cb, bytes);
        store4(cr, _mm_srli_si128(bytes, 4));
    }
};

// The bilinear filter of both chroma planes. A fraction of 0 in one
// direction leaves one multiply-add per row, the weights divided by their
// common 8.
template <class R>
void chroma_rows(const uint8_t* cb, const uint8_t* cr, ptrdiff_t stride, int fx, int fy, int h, uint8_t* dst_cb,
                 uint8_t* dst_cr, size_t dst_stride, Store store) {
    using reg = typename R::reg;
    if (fy == 0) {
        const reg weights = R::weights(8 - fx, fx), bias = R::set(4);
        for (int j = 0; j < h; ++j, dst_cb += dst_stride, dst_cr += dst_stride) {
            const reg sum = R::madd(R::across(cb, cr, j * stride), weights);
            R::put(R::template shift<3>(R::add(sum, bias)), dst_cb, dst_cr, store);
        }
    } else if (fx == 0) {
        const reg weights = R::weights(8 - fy, fy), bias = R::set(4);
        reg top = R::row(cb, cr, 0);
        for (int j = 0; j < h; ++j, dst_cb += dst_stride, dst_cr += dst_stride) {
            const reg bottom = R::row(cb, cr, (j + 1) * stride);
            const reg sum = R::madd(R::pair_rows(top, bottom), weights);
            R::put(R::template shift<3>(R::add(sum, bias)), dst_cb, dst_cr, store);
            top = bottom;
        }
    } else {
        const reg top_weights = R::weights((8 - fx) * (8 - fy), fx * (8 - fy));
        const reg bottom_weights = R::weights((8 - fx) * fy, fx * fy);
        const reg bias = R::set(32);
        reg top = R::across(cb, cr, 0);
        for (int j = 0; j < h; ++j, dst_cb += dst_stride, dst_cr += dst_stride) {
            const reg bottom = R::across(cb, cr, (j + 1) * stride);
            const reg sum = R::add(R::madd(top, top_weights), R::madd(bottom, bottom_weights));
            R::put(R::template shift<6>(R::add(sum, bias)), dst_cb, dst_cr, store);
            top = bottom;
        }
    }
}

// One output row of fraction case fx + 4 fy from the rows of s0, s1 and b1
// around r; plain functions rather than lambdas, which the target pragma
// does not reach.
inline __m256i vertical(const __m256i* rows, int r) {
    return round_half<Avx2>(tap6<Avx2>(rows[r - 2], rows[r - 1], rows[r], rows[r + 1], rows[r + 2], rows[r + 3]));
}
inline __m256i avg(__m256i p, __m256i q) { return _mm256_avg_epu16(p, q); }

inline __m256i predict_row(int fraction, const __m256i* s0, const __m256i* s1, const __m256i* b1, int r) {
    switch (fraction) {
        case 1: return avg(s0[r], round_half<Avx2>(b1[r]));
        case 2: return round_half<Avx2>(b1[r]);
        case 3: return avg(s1[r], round_half<Avx2>(b1[r]));
        case 4: return avg(s0[r], vertical(s0, r));
        case 5: return avg(round_half<Avx2>(b1[r]), vertical(s0, r));
        case 6: return avg(round_half<Avx2>(b1[r]), centre<Avx2>(b1 + r - 2));
        case 7: return avg(round_half<Avx2>(b1[r]), vertical(s1, r));
        case 8: return vertical(s0, r);
        case 9: return avg(vertical(s0, r), centre<Avx2>(b1 + r - 2));
        case 10: return centre<Avx2>(b1 + r - 2);
        case 11: return avg(centre<Avx2>(b1 + r - 2), vertical(s1, r));
        case 12: return avg(s0[r + 1], vertical(s0, r));
        case 13: return avg(vertical(s0, r), round_half<Avx2>(b1[r + 1]));
        case 14: return avg(centre<Avx2>(b1 + r - 2), round_half<Avx2>(b1[r + 1]));
        default: return avg(vertical(s1, r), round_half<Avx2>(b1[r + 1]));
    }
}

// The bytes of v moved down by n within each 128-bit half, widened.
template <int n>
inline __m256i widen_from(__m256i v) {
    return _mm256_unpacklo_epi8(_mm256_srli_si256(v, n), _mm256_setzero_si256());
}

// The 16-wide rows: every row of the footprint in one register.
void luma_rows16(const uint8_t* src, ptrdiff_t stride, int fx, int fy, int h, uint8_t* dst, size_t dst_stride,
                 Store store) {
    // Rows -2..h+2 of the integer samples (columns 0..15 and 1..16) and of b1.
    __m256i s0[luma_rows], s1[luma_rows], b1[luma_rows];
    // Without a vertical fraction only the block's own rows are read.
    const int first = fy == 0 ? 2 : 0, end = fy == 0 ? h + 2 : h + 5;
    for (int r = first; r < end; ++r) {
        const uint8_t* row = src + (r - 2) * stride;
        s0[r] = row16(row);
        s1[r] = row16(row + 1);
        if (fx != 0) b1[r] = tap6<Avx2>(row16(row - 2), row16(row - 1), s0[r], s1[r], row16(row + 2), row16(row + 3));
    }
    for (int j = 0; j < h; ++j) {
        const __m256i v = predict_row(fx + 4 * fy, s0, s1, b1, j + 2);
        __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        auto* out = reinterpret_cast<__m128i*>(dst + static_cast<size_t>(j) * dst_stride);
        if (store == Store::Average) bytes = _mm_avg_epu8(bytes, _mm_loadu_si128(out));
        _mm_storeu_si128(out, bytes);
    }
}

// The 8-wide rows: entry r holds rows r and r + 1 in its halves, so that the
// filters produce two output rows at once. Even entries are filtered from
// the samples; odd ones are put together from the halves of their
// neighbours. The last entry's second row repeats its first, which is the
// footprint's last row.
void luma_row_pairs8(const uint8_t* src, ptrdiff_t stride, int fx, int fy, int h, uint8_t* dst, size_t dst_stride,
                     Store store) {
    __m256i s0[luma_rows], s1[luma_rows], b1[luma_rows];
    const int last_row = h + 4;
    // Without a vertical fraction only the even entries of the block's rows are read.
    const int first = fy == 0 ? 2 : 0, last = fy == 0 ? h : h + 3;
    for (int r = first; r <= last + 1 && r <= last_row; r += 2) {
        const uint8_t* row = src + (r - 2) * stride - 2;
        const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r < last_row ? row + stride : row));
        const __m256i raw = _mm256_inserti128_si256(_mm256_castsi128_si256(upper), lower, 1);
        s0[r] = widen_from<2>(raw);
        s1[r] = widen_from<3>(raw);
        if (fx != 0)
            b1[r] = tap6<Avx2>(widen_from<0>(raw), widen_from<1>(raw), s0[r], s1[r], widen_from<4>(raw),
                               widen_from<5>(raw));
    }
    if (fy != 0)
        for (int r = 1; r <= last; r += 2) {
            s0[r] = _mm256_permute2x128_si256(s0[r - 1], s0[r + 1], 0x21);
            s1[r] = _mm256_permute2x128_si256(s1[r - 1], s1[r + 1], 0x21);
            if (fx != 0) b1[r] = _mm256_permute2x128_si256(b1[r - 1], b1[r + 1], 0x21);
        }
    for (int j = 0; j < h; j += 2) {
        const __m256i v = predict_row(fx + 4 * fy, s0, s1, b1, j + 2);
        // The two rows' bytes side by side in the low 128 bits.
        __m128i bytes = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08));
        auto* upper = reinterpret_cast<__m128i*>(dst + static_cast<size_t>(j) * dst_stride);
        auto* lower = reinterpret_cast<__m128i*>(dst + static_cast<size_t>(j + 1) * dst_stride);
        if (store == Store::Average)
            bytes = _mm_avg_epu8(bytes, _mm_unpacklo_epi64(_mm_loadl_epi64(upper), _mm_loadl_epi64(lower)));
        _mm_storel_epi64(upper, bytes);
        _mm_storel_epi64(lower, _mm_unpackhi_epi64(bytes, bytes));
    }
}

}  // namespace

void luma_qpel_avx2(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride,
                    Store store) {
    if (fx == 0 && fy == 0 && put_inside(ref, x, y, w, h, dst, dst_stride, store)) return;
    // Columns -2..w+2 (16-byte loads from -2 for 8-wide blocks reach 13) and rows -2..h+2.
    if ((fx == 0 && fy == 0) || (w != 16 && w != 8) || (h & 1) ||
        !inside(ref.width, ref.height, x - 2, y - 2, w == 16 ? 21 : 16, h + 5)) {
        luma_qpel_sse2(ref, x, y, fx, fy, w, h, dst, dst_stride, store);
        return;
    }
    const auto stride = static_cast<ptrdiff_t>(ref.stride);
    const uint8_t* src = ref.data + static_cast<ptrdiff_t>(y) * stride + x;
    if (w == 16) luma_rows16(src, stride, fx, fy, h, dst, dst_stride, store);
    else luma_row_pairs8(src, stride, fx, fy, h, dst, dst_stride, store);
}

void chroma_mc_avx2(const ChromaRef& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst_cb, uint8_t* dst_cr,
                    size_t dst_stride, Store store) {
    if (fx == 0 && fy == 0 && (w == 4 || w == 8) && inside(ref.width, ref.height, x, y, w, h)) {
        const size_t at = static_cast<size_t>(y) * ref.stride + static_cast<size_t>(x);
        const auto stride = static_cast<ptrdiff_t>(ref.stride);
        put_rows(ref.cb + at, stride, w, h, dst_cb, dst_stride, store);
        put_rows(ref.cr + at, stride, w, h, dst_cr, dst_stride, store);
        return;
    }
    // Every row is read with one 16-byte load.
    if ((fx == 0 && fy == 0) || (w != 4 && w != 8) || !inside(ref.width, ref.height, x, y, 16, h + 1)) {
        chroma_mc_sse2(ref, x, y, fx, fy, w, h, dst_cb, dst_cr, dst_stride, store);
        return;
    }
    const auto stride = static_cast<ptrdiff_t>(ref.stride);
    const size_t at = static_cast<size_t>(y) * ref.stride + static_cast<size_t>(x);
    if (w == 8)
        chroma_rows<ChromaRows8>(ref.cb + at, ref.cr + at, stride, fx, fy, h, dst_cb, dst_cr, dst_stride, store);
    else chroma_rows<ChromaRows4>(ref.cb + at, ref.cr + at, stride, fx, fy, h, dst_cb, dst_cr, dst_stride, store);
}

namespace {

// The constants of explicit or implicit weighting in 16-bit lanes: the two
// weights as a signed byte pair, 2^logWD, the mean offset and logWD + 1.
struct WeightLanes {
    __m256i weights, round, offset;
    __m128i shift;
};

// ((p0·w0 + p1·w1 + 2^logWD) >> (logWD + 1)) + offset of sample pairs
// interleaved as bytes, p0 first.
inline __m256i weigh_pairs(__m256i pairs, const WeightLanes& k) {
    const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(pairs, k.weights), k.round);
    return _mm256_add_epi16(_mm256_sra_epi16(sum, k.shift), k.offset);
}
inline __m128i weigh_pairs(__m128i pairs, const WeightLanes& k) {
    const __m128i sum =
        _mm_add_epi16(_mm_maddubs_epi16(pairs, _mm256_castsi256_si128(k.weights)), _mm256_castsi256_si128(k.round));
    return _mm_add_epi16(_mm_sra_epi16(sum, k.shift), _mm256_castsi256_si128(k.offset));
}

}  // namespace

void weighted_avx2(const uint8_t* p0, const uint8_t* p1, size_t src_stride, const std::array<PredWeights, 2>& weights,
                   int w, int h, uint8_t* dst, size_t dst_stride) {
    const int w0 = weights[0].weight, w1 = weights[1].weight;
    // One byte multiply-add weighs a pair of samples where both weights fit
    // a signed byte and |w0| + |w1| < 128: the sums and the rounding then stay
    // within 16 bits. Other weights take the 32-bit SSE2 form.
    const bool bytes = w0 >= -128 && w0 <= 127 && w1 >= -128 && w1 <= 127 && std::abs(w0) + std::abs(w1) <= 127;
    if ((w != 4 && w != 8 && w != 16) || !bytes) {
        weighted_sse2(p0, p1, src_stride, weights, w, h, dst, dst_stride);
        return;
    }
    const int log_wd = weights[0].log_wd;
    const WeightLanes k{_mm256_set1_epi16(static_cast<int16_t>((w0 & 0xFF) | (w1 & 0xFF) << 8)),
                        _mm256_set1_epi16(static_cast<int16_t>(1 << log_wd)),
                        _mm256_set1_epi16(static_cast<int16_t>((weights[0].offset + weights[1].offset + 1) >> 1)),
                        _mm_cvtsi32_si128(log_wd + 1)};
    for (int j = 0; j < h; ++j, p0 += src_stride, p1 += src_stride, dst += dst_stride) {
        if (w == 16) {
            const __m128i a = load16(p0), b = load16(p1);
            const __m256i v = weigh_pairs(halves(_mm_unpacklo_epi8(a, b), _mm_unpackhi_epi8(a, b)), k);
            // The halves' bytes, each packed within its 128 bits, brought together.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
            store16(dst, _mm256_castsi256_si128(packed));
        } else {
            const __m128i pairs =
                w == 8 ? _mm_unpacklo_epi8(load8(p0), load8(p1)) : _mm_unpacklo_epi8(load4(p0), load4(p1));
            const __m128i v = weigh_pairs(pairs, k);
            const __m128i packed = _mm_packus_epi16(v, v);
            if (w == 8) store8(dst, packed);
            else store4(dst, packed);
        }
    }
}

}  // namespace slx::h264::dsp

SLX_END_AVX2

#endif

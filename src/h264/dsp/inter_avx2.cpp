// The inter prediction kernels compiled for AVX2. Luma: a 16-wide block's
// whole row in one 256-bit register of 16-bit lanes, where the SSE2 form
// needs two groups of 8. Chroma: both taps of a row in one byte
// multiply-add. Other blocks, and blocks whose footprint leaves the plane,
// take the SSE2 forms. The code after SLX_BEGIN_AVX2 is compiled for AVX2; the kernel table
// runs it only where the processor has AVX2.

#include "h264/dsp/kernels_impl.hpp"

#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
#include <immintrin.h>

#include <cstring>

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

// Each of 8 samples beside its right neighbour, so that one multiply-add of
// bytes weighs a pair: the chroma weights are at most 64 and fit a signed byte.
inline __m128i sample_pairs(const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_unpacklo_epi8(v, _mm_srli_si128(v, 1));
}
inline __m128i weight_pair(int left, int right) { return _mm_set1_epi16(static_cast<int16_t>(left | right << 8)); }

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
void luma_rows16(const uint8_t* src, ptrdiff_t stride, int fx, int fy, int h, uint8_t* dst, size_t dst_stride) {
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
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + static_cast<size_t>(j) * dst_stride), bytes);
    }
}

// The 8-wide rows: entry r holds rows r and r + 1 in its halves, so that the
// filters produce two output rows at once. Even entries are filtered from
// the samples; odd ones are put together from the halves of their
// neighbours. The last entry's second row repeats its first, which is the
// footprint's last row.
void luma_row_pairs8(const uint8_t* src, ptrdiff_t stride, int fx, int fy, int h, uint8_t* dst, size_t dst_stride) {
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
        const __m256i bytes = _mm256_packus_epi16(v, v);
        uint8_t* out = dst + static_cast<size_t>(j) * dst_stride;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + dst_stride), _mm256_extracti128_si256(bytes, 1));
    }
}

}  // namespace

void luma_qpel_avx2(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride) {
    // Columns -2..w+2 (16-byte loads from -2 for 8-wide blocks reach 13) and rows -2..h+2.
    const int columns = w == 16 ? 19 : 14;
    const bool inside = x >= 2 && y >= 2 && int64_t{x} + columns <= ref.width && int64_t{y} + h + 3 <= ref.height;
    if ((w != 16 && w != 8) || (h & 1) || (fx == 0 && fy == 0) || !inside) {
        luma_qpel_sse2(ref, x, y, fx, fy, w, h, dst, dst_stride);
        return;
    }
    const auto stride = static_cast<ptrdiff_t>(ref.stride);
    const uint8_t* src = ref.data + static_cast<ptrdiff_t>(y) * stride + x;
    if (w == 16) luma_rows16(src, stride, fx, fy, h, dst, dst_stride);
    else luma_row_pairs8(src, stride, fx, fy, h, dst, dst_stride);
}

void chroma_mc_avx2(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride) {
    // Every row is read with one 16-byte load.
    const bool inside = x >= 0 && y >= 0 && int64_t{x} + 16 <= ref.width && int64_t{y} + h + 1 <= ref.height;
    if ((w != 4 && w != 8) || (fx == 0 && fy == 0) || !inside) {
        chroma_mc_sse2(ref, x, y, fx, fy, w, h, dst, dst_stride);
        return;
    }
    const __m128i top_weights = weight_pair((8 - fx) * (8 - fy), fx * (8 - fy));
    const __m128i bottom_weights = weight_pair((8 - fx) * fy, fx * fy);
    const __m128i bias = _mm_set1_epi16(32);
    const auto stride = static_cast<ptrdiff_t>(ref.stride);
    const uint8_t* src = ref.data + static_cast<ptrdiff_t>(y) * stride + x;
    __m128i top = sample_pairs(src);
    for (int j = 0; j < h; ++j) {
        const __m128i bottom = sample_pairs(src + (j + 1) * stride);
        const __m128i sum =
            _mm_add_epi16(_mm_maddubs_epi16(top, top_weights), _mm_maddubs_epi16(bottom, bottom_weights));
        const __m128i v = _mm_srli_epi16(_mm_add_epi16(sum, bias), 6);
        const __m128i bytes = _mm_packus_epi16(v, v);
        uint8_t* out = dst + static_cast<size_t>(j) * dst_stride;
        if (w == 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
        } else {
            const int32_t four = _mm_cvtsi128_si32(bytes);
            std::memcpy(out, &four, 4);
        }
        top = bottom;
    }
}

}  // namespace slx::h264::dsp

SLX_END_AVX2

#endif

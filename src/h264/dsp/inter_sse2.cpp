// The inter prediction kernels on 128-bit integer vectors: the same samples
// as their scalar forms.

#include "h264/dsp/kernels_impl.hpp"
#include "h264/dsp/sse2_memory_impl.hpp"
#include "h264/dsp/whole_sample_impl.hpp"

#ifdef __SSE2__
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "h264/dsp/luma_filter_impl.hpp"

namespace slx::h264::dsp {

namespace {

// The 128-bit register set of the shared filter arithmetic.
struct Sse2 {
    using reg = __m128i;
    // The 16-bit operations act on eight lanes and the 32-bit ones on four. madd16 multiplies
    // matching 16-bit lanes and adds each adjacent pair of products into one 32-bit lane. packs32
    // narrows two registers of 32-bit lanes to 16 bits with signed saturation.
    static reg add16(reg a, reg b) { return _mm_add_epi16(a, b); }
    static reg sub16(reg a, reg b) { return _mm_sub_epi16(a, b); }
    template <int n>
    static reg shl16(reg a) {
        return _mm_slli_epi16(a, n);
    }
    template <int n>
    static reg sar16(reg a) {
        return _mm_srai_epi16(a, n);
    }
    static reg min16(reg a, reg b) { return _mm_min_epi16(a, b); }
    static reg max16(reg a, reg b) { return _mm_max_epi16(a, b); }
    static reg set16(int16_t v) { return _mm_set1_epi16(v); }
    static reg unpacklo16(reg a, reg b) { return _mm_unpacklo_epi16(a, b); }
    static reg unpackhi16(reg a, reg b) { return _mm_unpackhi_epi16(a, b); }
    static reg madd16(reg a, reg b) { return _mm_madd_epi16(a, b); }
    static reg add32(reg a, reg b) { return _mm_add_epi32(a, b); }
    template <int n>
    static reg sar32(reg a) {
        return _mm_srai_epi32(a, n);
    }
    static reg set32(int32_t v) { return _mm_set1_epi32(v); }
    static reg packs32(reg a, reg b) { return _mm_packs_epi32(a, b); }
};

// Zero-extends the low 8 bytes into eight 16-bit lanes and drops the high 8 bytes.
inline __m128i widen(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }

// Writes the low `w` (4, 8 or 16) bytes of v to p, or their average with
// the bytes there.
inline void store_width(uint8_t* p, __m128i v, int w, Store store) {
    // Averaging uses _mm_avg_epu8, which rounds up: (v + old + 1) >> 1 per byte.
    if (w == 4) {
        store4(p, store == Store::Put ? v : _mm_avg_epu8(v, load4(p)));
    } else if (w == 8) {
        store8(p, store == Store::Put ? v : _mm_avg_epu8(v, load8(p)));
    } else {
        store16(p, store == Store::Put ? v : _mm_avg_epu8(v, load16(p)));
    }
}

// Rows -2..h+2 of the tallest block, which is h + 5 rows.
constexpr int luma_rows = max_block + 5;
// Must hold the w8 + 8 columns that luma_qpel_sse2 copies into the window per row.
constexpr int luma_window_stride = 32;

// One group of 8 output samples per row, read from src (sample G of the
// group's first row) with the footprint's rows -2..h+2 and columns -2..13.
void luma_group(const uint8_t* src, ptrdiff_t stride, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride,
                Store store) {
    // Rows -2..h+2 of the integer samples (columns 0..7 and 1..8) and of b1.
    __m128i s0[luma_rows], s1[luma_rows], b1[luma_rows];
    const bool need_b1 = fx != 0;  // b, j and s all start from b1
    // Without a vertical fraction only the block's own rows are read.
    const int first = fy == 0 ? 2 : 0, end = fy == 0 ? h + 2 : h + 5;
    for (int r = first; r < end; ++r) {
        // The 16-byte load covers columns -2..13. Shifting it by k bytes before widening gives the
        // eight samples starting at column k - 2.
        const __m128i raw = load16(src + (r - 2) * stride - 2);
        // s0 holds columns 0..7, the block's own samples. s1 holds columns 1..8, the neighbours
        // one to the right.
        s0[r] = widen(_mm_srli_si128(raw, 2));
        s1[r] = widen(_mm_srli_si128(raw, 3));
        // b1 keeps the horizontal six-tap sum over columns i-2..i+3 for each output column i,
        // unrounded, so the centre position can filter these intermediates vertically.
        if (need_b1)
            b1[r] = tap6<Sse2>(widen(raw), widen(_mm_srli_si128(raw, 1)), s0[r], s1[r], widen(_mm_srli_si128(raw, 4)),
                               widen(_mm_srli_si128(raw, 5)));
    }
    for (int j = 0; j < h; ++j) {
        const int r = j + 2;  // row j in the arrays
        // b is the horizontal half sample of row j. s is the same half sample one row below, from
        // b1[r + 1].
        const auto b = [&] { return round_half<Sse2>(b1[r]); };
        const auto s = [&] { return round_half<Sse2>(b1[r + 1]); };
        // hv filters column 0 vertically over rows j-2..j+3, giving the half sample below each
        // integer sample. m does the same for column 1.
        const auto hv = [&] {
            return round_half<Sse2>(tap6<Sse2>(s0[r - 2], s0[r - 1], s0[r], s0[r + 1], s0[r + 2], s0[r + 3]));
        };
        const auto m = [&] {
            return round_half<Sse2>(tap6<Sse2>(s1[r - 2], s1[r - 1], s1[r], s1[r + 1], s1[r + 2], s1[r + 3]));
        };
        // Receives the six unrounded b1 rows j-2..j+3. Each case that calls it has nonzero fx and
        // fy, so b1 was filled for all h + 5 rows.
        const auto jj = [&] { return centre<Sse2>(b1 + r - 2); };
        // _mm_avg_epu16 gives (p + q + 1) >> 1, the rounded-up mean of the two neighbours.
        const auto avg = [](__m128i p, __m128i q) { return _mm_avg_epu16(p, q); };
        __m128i v;
        // The index packs the quarter position as fx + 4·fy. For example, fx = 3 and fy = 1 give
        // 7, the mean of b and m. Index 0 never arrives here because luma_qpel_sse2 returns first.
        // The default therefore serves only 15, fx = fy = 3.
        switch (fx + 4 * fy) {
            case 1: v = avg(s0[r], b()); break;
            case 2: v = b(); break;
            case 3: v = avg(s1[r], b()); break;
            case 4: v = avg(s0[r], hv()); break;
            case 5: v = avg(b(), hv()); break;
            case 6: v = avg(b(), jj()); break;
            case 7: v = avg(b(), m()); break;
            case 8: v = hv(); break;
            case 9: v = avg(hv(), jj()); break;
            case 10: v = jj(); break;
            case 11: v = avg(jj(), m()); break;
            case 12: v = avg(s0[r + 1], hv()); break;
            case 13: v = avg(hv(), s()); break;
            case 14: v = avg(jj(), s()); break;
            default: v = avg(m(), s()); break;
        }
        // packus clamps the 16-bit lanes to 0..255. A 4-wide block stores only the first 4 of the
        // 8 computed samples.
        store_width(dst + static_cast<size_t>(j) * dst_stride, _mm_packus_epi16(v, v), std::min(w, 8), store);
    }
}

// Copies rows y0.. and columns x0.. of the plane into win, every
// coordinate clamped into the plane.
void copy_clamped(const RefPlane& ref, int x0, int y0, int cols, int rows, uint8_t* win, size_t win_stride) {
    // When the whole column span lies in the plane, a row is a single memcpy. Only the row index
    // then needs clamping. The 64-bit sums keep x0 + cols and y0 + y from overflowing.
    const bool columns_inside = x0 >= 0 && int64_t{x0} + cols <= ref.width;
    for (int y = 0; y < rows; ++y) {
        const int64_t sy = std::clamp<int64_t>(int64_t{y0} + y, 0, ref.height - 1);
        const uint8_t* row = ref.data + static_cast<size_t>(sy) * ref.stride;
        uint8_t* out = win + static_cast<size_t>(y) * win_stride;
        // Otherwise each column is clamped on its own. For example, x0 = -3 repeats row[0] into
        // out[0..3].
        if (columns_inside) std::memcpy(out, row + x0, static_cast<size_t>(cols));
        else
            for (int x = 0; x < cols; ++x) out[x] = row[std::clamp<int64_t>(int64_t{x0} + x, 0, ref.width - 1)];
    }
}

// ---- Chroma: both planes of a row in one pass ----

// The rows of a 4-wide block share one register, Cb in the low lanes and Cr
// in the high ones; an 8-wide block has a register per plane.
template <int w>
constexpr int chroma_regs = w == 4 ? 1 : 2;

// The widened 16-bit samples of one row of both planes, laid out as chroma_regs describes.
template <int w>
struct ChromaRows {
    __m128i v[chroma_regs<w>];
};

// The w samples from offset `at` of both planes' rows, widened.
template <int w>
ChromaRows<w> load_chroma(const uint8_t* cb, const uint8_t* cr, ptrdiff_t at) {
    // unpacklo_epi32 places Cb bytes 0..3 next to Cr bytes 0..3. Widening those 8 bytes puts Cb in
    // lanes 0..3 and Cr in lanes 4..7.
    if constexpr (w == 4) return {{widen(_mm_unpacklo_epi32(load4(cb + at), load4(cr + at)))}};
    else return {{widen(load8(cb + at)), widen(load8(cr + at))}};
}

template <int w>
void store_chroma(const ChromaRows<w>& words, uint8_t* cb, uint8_t* cr, Store store) {
    if constexpr (w == 4) {
        // After packing, Cb is in bytes 0..3 and Cr in bytes 4..7, so Cr is shifted down by 4
        // before its store.
        const __m128i bytes = _mm_packus_epi16(words.v[0], words.v[0]);
        store_width(cb, bytes, 4, store);
        store_width(cr, _mm_srli_si128(bytes, 4), 4, store);
    } else {
        const __m128i bytes = _mm_packus_epi16(words.v[0], words.v[1]);
        store_width(cb, bytes, 8, store);
        store_width(cr, _mm_srli_si128(bytes, 8), 8, store);
    }
}

// p·wp + q·wq lane by lane.
template <int w>
ChromaRows<w> weigh(const ChromaRows<w>& p, __m128i wp, const ChromaRows<w>& q, __m128i wq) {
    // The 16-bit products are exact here because the weights come from the bilinear split. For
    // example, 255·64 = 16,320 is the largest weighted sum.
    ChromaRows<w> out;
    for (int i = 0; i < chroma_regs<w>; ++i)
        out.v[i] = _mm_add_epi16(_mm_mullo_epi16(p.v[i], wp), _mm_mullo_epi16(q.v[i], wq));
    return out;
}

template <int w>
ChromaRows<w> sum(const ChromaRows<w>& a, const ChromaRows<w>& b) {
    ChromaRows<w> out;
    for (int i = 0; i < chroma_regs<w>; ++i) out.v[i] = _mm_add_epi16(a.v[i], b.v[i]);
    return out;
}

// (v + 2^(shift - 1)) >> shift lane by lane.
template <int shift, int w>
ChromaRows<w> rounded(const ChromaRows<w>& v) {
    ChromaRows<w> out;
    const __m128i bias = _mm_set1_epi16(1 << (shift - 1));
    // The shift is logical. This is sound because the weighted sums and the bias are never
    // negative. The largest case is 16,320 + 32.
    for (int i = 0; i < chroma_regs<w>; ++i) out.v[i] = _mm_srli_epi16(_mm_add_epi16(v.v[i], bias), shift);
    return out;
}

template <int w>
void chroma_block(const uint8_t* cb, const uint8_t* cr, ptrdiff_t stride, int fx, int fy, int h, uint8_t* dst_cb,
                  uint8_t* dst_cr, size_t dst_stride, Store store) {
    const auto out_row = [&](int j, const ChromaRows<w>& words) {
        const size_t at = static_cast<size_t>(j) * dst_stride;
        store_chroma<w>(words, dst_cb + at, dst_cr + at, store);
    };
    // Callers reach this function only with a nonzero fx or fy.
    if (fx == 0 || fy == 0) {
        // One dimension: (p (8 - f) + q f + 4) >> 3 with q the next sample
        // across or below, the bilinear weights divided by their common 8.
        const int f = fx + fy;
        // f is whichever fraction is nonzero. For example, fx = 3 gives (5p + 3q + 4) >> 3. This
        // equals (40p + 24q + 32) >> 6 from the two-dimensional weights.
        const ptrdiff_t step = fx != 0 ? 1 : stride;
        const __m128i wp = _mm_set1_epi16(static_cast<int16_t>(8 - f)), wq = _mm_set1_epi16(static_cast<int16_t>(f));
        for (int j = 0; j < h; ++j) {
            const ptrdiff_t row = j * stride;
            out_row(j,
                    rounded<3, w>(weigh<w>(load_chroma<w>(cb, cr, row), wp, load_chroma<w>(cb, cr, row + step), wq)));
        }
        return;
    }
    // The four weights always sum to 64. For example, fx = 2 and fy = 6 give 12, 4, 36 and 12.
    const __m128i wa = _mm_set1_epi16(static_cast<int16_t>((8 - fx) * (8 - fy)));
    const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(fx * (8 - fy)));
    const __m128i wc = _mm_set1_epi16(static_cast<int16_t>((8 - fx) * fy));
    const __m128i wd = _mm_set1_epi16(static_cast<int16_t>(fx * fy));
    // Rows 0..h and columns 0..w are read. Each row is loaded once, because the lower pair of one
    // output row becomes the upper pair of the next.
    ChromaRows<w> a = load_chroma<w>(cb, cr, 0), b = load_chroma<w>(cb, cr, 1);
    for (int j = 0; j < h; ++j) {
        const ptrdiff_t below = (j + 1) * stride;
        const ChromaRows<w> c = load_chroma<w>(cb, cr, below), d = load_chroma<w>(cb, cr, below + 1);
        out_row(j, rounded<6, w>(sum<w>(weigh<w>(a, wa, b, wb), weigh<w>(c, wc, d, wd))));
        a = c;
        b = d;
    }
}

}  // namespace

void luma_qpel_sse2(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride,
                    Store store) {
    // put_inside is tried first for whole-sample positions. When it returns false, the code below
    // takes the window path and then put_rows.
    if (fx == 0 && fy == 0 && put_inside(ref, x, y, w, h, dst, dst_stride, store)) return;
    // Every group loads and computes 8 columns, so a 4-wide block still needs an 8-wide footprint.
    const int w8 = std::max(w, 8);
    const uint8_t* src;
    ptrdiff_t stride;
    alignas(16) uint8_t win[luma_rows * luma_window_stride];
    // Columns -2..w8+5: every byte the 16-byte row loads of the groups touch.
    if (inside(ref.width, ref.height, x - 2, y - 2, w8 + 8, h + 5)) {
        src = ref.data + static_cast<size_t>(y) * ref.stride + static_cast<size_t>(x);
        stride = static_cast<ptrdiff_t>(ref.stride);
    } else {
        copy_clamped(ref, x - 2, y - 2, w8 + 8, h + 5, win, luma_window_stride);
        // Points at row 0, column 0 of the block inside the window, past the two margin rows and
        // columns.
        src = win + 2 * luma_window_stride + 2;
        stride = luma_window_stride;
    }
    if (fx == 0 && fy == 0) {
        put_rows(src, stride, w, h, dst, dst_stride, store);
        return;
    }
    // A 4-wide or 8-wide block is one group, and a 16-wide block is two.
    for (int c = 0; c < w; c += 8) luma_group(src + c, stride, fx, fy, w, h, dst + c, dst_stride, store);
}

void chroma_mc_sse2(const ChromaRef& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst_cb, uint8_t* dst_cr,
                    size_t dst_stride, Store store) {
    // Other widths, such as the 2-wide blocks, take the scalar form.
    if (w != 4 && w != 8) {
        chroma_mc_scalar(ref, x, y, fx, fy, w, h, dst_cb, dst_cr, dst_stride, store);
        return;
    }
    // Whole samples read the block itself, the others a column and a row more.
    const int reach = fx == 0 && fy == 0 ? 0 : 1;
    // Holds the w + 1 columns and h + 1 rows that are copied for blocks up to max_block.
    constexpr int window_stride = max_block + 1;
    uint8_t win_cb[window_stride * window_stride], win_cr[window_stride * window_stride];
    const uint8_t* cb;
    const uint8_t* cr;
    ptrdiff_t stride;
    if (inside(ref.width, ref.height, x, y, w + reach, h + reach)) {
        const size_t at = static_cast<size_t>(y) * ref.stride + static_cast<size_t>(x);
        cb = ref.cb + at;
        cr = ref.cr + at;
        stride = static_cast<ptrdiff_t>(ref.stride);
    } else {
        // Each plane is clamped on its own, with the shared stride and size. One extra column and
        // row are copied even when reach is 0.
        copy_clamped({ref.cb, ref.stride, ref.width, ref.height}, x, y, w + 1, h + 1, win_cb, window_stride);
        copy_clamped({ref.cr, ref.stride, ref.width, ref.height}, x, y, w + 1, h + 1, win_cr, window_stride);
        cb = win_cb;
        cr = win_cr;
        stride = window_stride;
    }
    if (reach == 0) {
        put_rows(cb, stride, w, h, dst_cb, dst_stride, store);
        put_rows(cr, stride, w, h, dst_cr, dst_stride, store);
    } else if (w == 4) {
        chroma_block<4>(cb, cr, stride, fx, fy, h, dst_cb, dst_cr, dst_stride, store);
    } else {
        chroma_block<8>(cb, cr, stride, fx, fy, h, dst_cb, dst_cr, dst_stride, store);
    }
}

void put_whole_sse2(const PlaneRows<const uint8_t>& src, const PlaneRows<uint8_t>& dst, int w, int h, Store store) {
    // Turns the run-time store mode into the template argument.
    if (store == Store::Put) put_planes_as<Store::Put>(src, dst, w, h);
    else put_planes_as<Store::Average>(src, dst, w, h);
}

void average_whole_sse2(const PlaneRows<const uint8_t>& src0, const PlaneRows<const uint8_t>& src1,
                        const PlaneRows<uint8_t>& dst, int w, int h) {
    // Any width other than 16 takes the 8-wide form.
    if (w == 16) average_planes_of<16>(src0, src1, dst, h);
    else average_planes_of<8>(src0, src1, dst, h);
}

void weighted_sse2(const uint8_t* p0, const uint8_t* p1, size_t src_stride, const std::array<PredWeights, 2>& weights,
                   int w, int h, uint8_t* dst, size_t dst_stride) {
    if (w != 4 && w != 8 && w != 16) {  // the 2-wide chroma blocks
        weighted_scalar(p0, p1, src_stride, weights, w, h, dst, dst_stride);
        return;
    }
    const PredWeights& w0 = weights[0];
    const PredWeights& w1 = weights[1];
    // Only w0's log_wd is used. The two offsets are averaged with rounding up, so 3 and 4 give 4.
    const int log_wd = w0.log_wd, offset = (w0.offset + w1.offset + 1) >> 1;
    // p0 and p1 interleaved as 16-bit pairs, multiplied by (w0, w1) into 32-bit sums.
    const __m128i pair_weights = _mm_set1_epi32(
        static_cast<int32_t>((static_cast<uint32_t>(w1.weight) << 16) | static_cast<uint16_t>(w0.weight)));
    // The result per sample is ((a·w0 + b·w1 + 2^log_wd) >> (log_wd + 1)) + offset. For example,
    // w0 = w1 = 32, log_wd = 5 and a = 100, b = 200 give (9,600 + 32) >> 6 = 150.
    const __m128i round = _mm_set1_epi32(1 << log_wd), vo = _mm_set1_epi32(offset);
    const __m128i shift = _mm_cvtsi32_si128(log_wd + 1);
    // A 16-wide row takes two 8-sample steps. A 4-wide row takes one 4-sample step, which stores
    // only 4 bytes.
    const int step = std::min(w, 8);
    for (int j = 0; j < h; ++j) {
        const uint8_t* a = p0 + static_cast<size_t>(j) * src_stride;
        const uint8_t* b = p1 + static_cast<size_t>(j) * src_stride;
        uint8_t* out = dst + static_cast<size_t>(j) * dst_stride;
        for (int i = 0; i < w; i += step) {
            const __m128i va = widen(step == 4 ? load4(a + i) : load8(a + i));
            const __m128i vb = widen(step == 4 ? load4(b + i) : load8(b + i));
            const auto half = [&](__m128i pairs) {
                const __m128i sum = _mm_add_epi32(_mm_madd_epi16(pairs, pair_weights), round);
                return _mm_add_epi32(_mm_sra_epi32(sum, shift), vo);
            };
            // The low and high unpacks pair samples 0..3 and 4..7 of a with those of b. This
            // matches the (w0, w1) layout in each 32-bit lane of pair_weights.
            const __m128i lo = half(_mm_unpacklo_epi16(va, vb)), hi = half(_mm_unpackhi_epi16(va, vb));
            // The 32-bit results saturate to 16 bits here. The next packus then clamps them to
            // 0..255.
            const __m128i words = _mm_packs_epi32(lo, hi);
            store_width(out + i, _mm_packus_epi16(words, words), step, Store::Put);
        }
    }
}

void weight_single_sse2(const PredWeights& p, int w, int h, uint8_t* dst, size_t dst_stride) {
    // Exact in 16-bit lanes: |p * weight| <= 255 * 128, and the rounding and
    // offset keep the sum within -32,768..32,767.
    const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(p.weight));
    const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(p.offset));
    // With log_wd = 0, both the rounding term and the shift are zero, so the result is p·weight +
    // offset. For example, log_wd = 6, weight 64 and sample 100 give (6,400 + 32) >> 6 = 100.
    const __m128i round = _mm_set1_epi16(static_cast<int16_t>(p.log_wd >= 1 ? 1 << (p.log_wd - 1) : 0));
    const __m128i shift = _mm_cvtsi32_si128(p.log_wd);
    const auto apply = [&](__m128i words) {
        // The shift is arithmetic, so negative products stay negative. packus later clamps them to
        // 0.
        return _mm_add_epi16(_mm_sra_epi16(_mm_add_epi16(_mm_mullo_epi16(words, weight), round), shift), offset);
    };
    const __m128i zero = _mm_setzero_si128();
    for (int j = 0; j < h; ++j) {
        uint8_t* row = dst + static_cast<size_t>(j) * dst_stride;
        int i = 0;
        // The block is reweighted in place, 16 samples per step.
        for (; i + 16 <= w; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const __m128i out = _mm_packus_epi16(apply(_mm_unpacklo_epi8(v, zero)), apply(_mm_unpackhi_epi8(v, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), out);
        }
        // The rest of the row goes 4 samples at a time. For example, an 8-wide row skips the
        // 16-step and takes two of these steps.
        for (; i + 4 <= w; i += 4) {
            int32_t four;
            std::memcpy(&four, row + i, 4);
            const __m128i words = apply(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero));
            four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(row + i, &four, 4);
        }
        // Handles columns i..w-1 left by the vector loops. For example, a 2-wide row starts at i =
        // 0, and an 8-wide row passes i = w.
        weight_single_row(p, i, w, row);
    }
}

}  // namespace slx::h264::dsp

#endif

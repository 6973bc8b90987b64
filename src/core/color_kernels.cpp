// The per-pixel kernels of colour conversion. The scalar kernel takes its
// products and sums modulo 2^32; the vector kernel computes the same sums
// exactly wherever they cannot wrap and leaves every other case to the scalar
// kernel, so the two give the same bytes for every input.

#include <algorithm>

#include "core/color_impl.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace slx::color::detail {
namespace {

// (sum >> 16) clamped to a byte, the shift arithmetic.
inline uint8_t to_byte(uint32_t sum) {
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(sum) >> 16, 0, 255));
}

// 10-bit words lose their two low bits so that every path works on 8-bit values.
template <bool TenBit>
inline uint32_t sample(const uint8_t* row, size_t column) {
    if constexpr (TenBit) {
        return static_cast<uint32_t>(row[2 * column] | row[2 * column + 1] << 8) >> 2;
    } else {
        return row[column];
    }
}

// Columns first_column..end_column-1 of rows first..end-1.
template <bool TenBit>
void scalar_rows(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first, uint32_t end,
                 uint32_t first_column, uint32_t end_column) {
    const auto y_offset = static_cast<uint32_t>(k.y_offset);
    const auto y_scale = static_cast<uint32_t>(k.y_scale);
    const auto cr_to_r = static_cast<uint32_t>(k.cr_to_r);
    const auto cb_to_g = static_cast<uint32_t>(k.cb_to_g);
    const auto cr_to_g = static_cast<uint32_t>(k.cr_to_g);
    const auto cb_to_b = static_cast<uint32_t>(k.cb_to_b);
    const size_t out_row = size_t{frame.width} * 4;
    for (uint32_t r = first; r < end; ++r) {
        const uint8_t* y = frame.planes[0].data() + r * frame.strides[0];
        const uint8_t* cb = frame.planes[1].data() + (r / 2) * frame.strides[1];
        const uint8_t* cr = frame.planes[2].data() + (r / 2) * frame.strides[2];
        uint8_t* out = band + (r - first) * out_row;
        for (uint32_t x = first_column; x < end_column; ++x) {
            const uint32_t l = (sample<TenBit>(y, x) - y_offset) * y_scale;
            const uint32_t u = sample<TenBit>(cb, x / 2) - 128;
            const uint32_t v = sample<TenBit>(cr, x / 2) - 128;
            uint8_t* px = out + 4 * size_t{x};
            px[0] = to_byte(l + cr_to_r * v + 32768);
            px[1] = to_byte(l - cb_to_g * u - cr_to_g * v + 32768);
            px[2] = to_byte(l + cb_to_b * u + 32768);
            px[3] = 255;
        }
    }
}

template <bool TenBit>
void scalar_rows(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first, uint32_t end) {
    scalar_rows<TenBit>(frame, k, band, first, end, 0, frame.width);
}

#ifdef __SSE2__

// The vector kernel works in 16-bit lanes on 8-bit samples, even and odd
// pixels apart so that each chroma sample meets one of each. With
// L = (Y - offset) x (65536 + b) and a chroma term T (rounding included):
//   (L + T) >> 16 = d + hi(d x b) + hi(T - 1) + carry(lo(d x b) + lo(T - 1) + 1)
// where d = Y - offset, hi and lo are the high (signed) and low (unsigned)
// 16-bit halves and the carry is 0 or 1: _mm_avg_epu16 adds with one more and
// keeps the 17th bit. This is exact for 8-bit samples and these factors.
bool fits_vector_kernel(const YuvCoefficients& k) {
    const auto fits_madd = [](int32_t c) { return c >= -(1 << 22) && c < (1 << 22); };
    return k.y_scale >= 65536 && k.y_scale - 65536 <= 32767 && k.y_offset >= 0 && k.y_offset <= 16 &&
           fits_madd(k.cr_to_r) && fits_madd(k.cb_to_g) && fits_madd(k.cr_to_g) && fits_madd(k.cb_to_b);
}

// A factor c as the 16-bit pair (lo, hi) with c = hi x 256 + lo, so that
// _mm_madd_epi16 against pairs (s, s x 256) gives s x c exactly for chroma
// samples s = C - 128, whose s x 256 still fits 16 bits.
__m128i madd_factor(int32_t c) {
    const int32_t hi = c >> 8;
    const int32_t lo = c - hi * 256;
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(hi) << 16 | static_cast<uint16_t>(lo)));
}

// 8 chroma samples C - 128 as (s, s x 256) pairs for _mm_madd_epi16.
struct MaddPairs {
    __m128i lo;
    __m128i hi;
};

inline MaddPairs madd_pairs(__m128i s) {
    const __m128i shifted = _mm_slli_epi16(s, 8);
    return {_mm_unpacklo_epi16(s, shifted), _mm_unpackhi_epi16(s, shifted)};
}

// A chroma term minus one for 8 chroma samples, as 16-bit halves.
struct Term {
    __m128i hi;
    __m128i lo;
};

// From the term's two vectors of four 32-bit values.
inline Term halves(__m128i a, __m128i b) {
    return {_mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)),
            _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16))};
}

struct ChromaTerms {
    Term r;
    Term g;
    Term b;
};

struct Factors {
    __m128i y_offset;
    __m128i y_low;  // y_scale - 65536
    __m128i cr_to_r;
    __m128i cb_to_g;
    __m128i cr_to_g;
    __m128i cb_to_b;
    __m128i round;  // 32768 - 1
};

// u and v: 8 samples each of Cb - 128 and Cr - 128.
inline ChromaTerms chroma_terms(__m128i u, __m128i v, const Factors& f) {
    const MaddPairs up = madd_pairs(u);
    const MaddPairs vp = madd_pairs(v);
    const __m128i r_lo = _mm_add_epi32(_mm_madd_epi16(vp.lo, f.cr_to_r), f.round);
    const __m128i r_hi = _mm_add_epi32(_mm_madd_epi16(vp.hi, f.cr_to_r), f.round);
    const __m128i g_lo = _mm_sub_epi32(
        f.round, _mm_add_epi32(_mm_madd_epi16(up.lo, f.cb_to_g), _mm_madd_epi16(vp.lo, f.cr_to_g)));
    const __m128i g_hi = _mm_sub_epi32(
        f.round, _mm_add_epi32(_mm_madd_epi16(up.hi, f.cb_to_g), _mm_madd_epi16(vp.hi, f.cr_to_g)));
    const __m128i b_lo = _mm_add_epi32(_mm_madd_epi16(up.lo, f.cb_to_b), f.round);
    const __m128i b_hi = _mm_add_epi32(_mm_madd_epi16(up.hi, f.cb_to_b), f.round);
    return {halves(r_lo, r_hi), halves(g_lo, g_hi), halves(b_lo, b_hi)};
}

// One channel of 8 pixels: base = d + hi(d x b), low = lo(d x b).
inline __m128i channel(__m128i base, __m128i low, const Term& t) {
    const __m128i carry = _mm_srli_epi16(_mm_avg_epu16(low, t.lo), 15);
    return _mm_add_epi16(_mm_add_epi16(base, t.hi), carry);
}

// 16 pixels of one row from their 16 Y bytes.
inline void convert16(__m128i y, uint8_t* out, const Factors& f, const ChromaTerms& t) {
    const __m128i d_even = _mm_sub_epi16(_mm_and_si128(y, _mm_set1_epi16(0xFF)), f.y_offset);
    const __m128i d_odd = _mm_sub_epi16(_mm_srli_epi16(y, 8), f.y_offset);
    const __m128i low_even = _mm_mullo_epi16(d_even, f.y_low);
    const __m128i low_odd = _mm_mullo_epi16(d_odd, f.y_low);
    const __m128i base_even = _mm_add_epi16(d_even, _mm_mulhi_epi16(d_even, f.y_low));
    const __m128i base_odd = _mm_add_epi16(d_odd, _mm_mulhi_epi16(d_odd, f.y_low));

    // Each vector: the 8 even pixels' bytes, then the 8 odd pixels'.
    const __m128i r = _mm_packus_epi16(channel(base_even, low_even, t.r), channel(base_odd, low_odd, t.r));
    const __m128i g = _mm_packus_epi16(channel(base_even, low_even, t.g), channel(base_odd, low_odd, t.g));
    const __m128i b = _mm_packus_epi16(channel(base_even, low_even, t.b), channel(base_odd, low_odd, t.b));
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i rg_even = _mm_unpacklo_epi8(r, g);
    const __m128i rg_odd = _mm_unpackhi_epi8(r, g);
    const __m128i ba_even = _mm_unpacklo_epi8(b, alpha);
    const __m128i ba_odd = _mm_unpackhi_epi8(b, alpha);
    const __m128i even_lo = _mm_unpacklo_epi16(rg_even, ba_even);  // pixels 0, 2, 4, 6
    const __m128i even_hi = _mm_unpackhi_epi16(rg_even, ba_even);  // pixels 8 .. 14
    const __m128i odd_lo = _mm_unpacklo_epi16(rg_odd, ba_odd);
    const __m128i odd_hi = _mm_unpackhi_epi16(rg_odd, ba_odd);
    auto* dst = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(dst, _mm_unpacklo_epi32(even_lo, odd_lo));
    _mm_storeu_si128(dst + 1, _mm_unpackhi_epi32(even_lo, odd_lo));
    _mm_storeu_si128(dst + 2, _mm_unpacklo_epi32(even_hi, odd_hi));
    _mm_storeu_si128(dst + 3, _mm_unpackhi_epi32(even_hi, odd_hi));
}

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// 16 samples of a row as bytes: 10-bit words are shifted down and packed;
// *over collects the bits that would not fit a byte.
template <bool TenBit>
inline __m128i luma16(const uint8_t* row, uint32_t x, __m128i* over) {
    if constexpr (TenBit) {
        const __m128i a = _mm_srli_epi16(load16(row + 2 * size_t{x}), 2);
        const __m128i b = _mm_srli_epi16(load16(row + 2 * size_t{x} + 16), 2);
        *over = _mm_or_si128(*over, _mm_or_si128(a, b));
        return _mm_packus_epi16(a, b);
    } else {
        return load16(row + x);
    }
}

// The 8 chroma samples serving luma columns x..x+15, minus 128, in 16-bit lanes.
template <bool TenBit>
inline __m128i chroma8(const uint8_t* row, uint32_t x, __m128i* over) {
    __m128i s;
    if constexpr (TenBit) {
        s = _mm_srli_epi16(load16(row + 2 * size_t{x / 2}), 2);
        *over = _mm_or_si128(*over, s);
    } else {
        s = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x / 2)), _mm_setzero_si128());
    }
    return _mm_sub_epi16(s, _mm_set1_epi16(128));
}

// Row r, and row r + 1 too when Pair, over columns below width rounded down to 16.
template <bool TenBit, bool Pair>
void vector_columns(const VideoFrame& frame, const YuvCoefficients& k, const Factors& f, uint8_t* out, uint32_t r) {
    const size_t out_row = size_t{frame.width} * 4;
    const size_t y_stride = frame.strides[0];
    const uint8_t* cb = frame.planes[1].data() + (r / 2) * frame.strides[1];
    const uint8_t* cr = frame.planes[2].data() + (r / 2) * frame.strides[2];
    const uint8_t* y = frame.planes[0].data() + r * y_stride;
    const uint32_t vector_width = frame.width / 16 * 16;
    for (uint32_t x = 0; x < vector_width; x += 16) {
        __m128i over = _mm_setzero_si128();
        const __m128i u = chroma8<TenBit>(cb, x, &over);
        const __m128i v = chroma8<TenBit>(cr, x, &over);
        const __m128i y0 = luma16<TenBit>(y, x, &over);
        const __m128i y1 = Pair ? luma16<TenBit>(y + y_stride, x, &over) : y0;
        if constexpr (TenBit) {
            // Words above 1023 are left to the scalar kernel's wrapping arithmetic.
            const __m128i high = _mm_and_si128(over, _mm_set1_epi16(static_cast<int16_t>(0xFF00)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF) {
                scalar_rows<true>(frame, k, out, r, r + (Pair ? 2 : 1), x, x + 16);
                continue;
            }
        }
        const ChromaTerms t = chroma_terms(u, v, f);
        convert16(y0, out + 4 * size_t{x}, f, t);
        if constexpr (Pair) convert16(y1, out + out_row + 4 * size_t{x}, f, t);
    }
    if (vector_width < frame.width)
        scalar_rows<TenBit>(frame, k, out, r, r + (Pair ? 2 : 1), vector_width, frame.width);
}

template <bool TenBit>
void vector_rows(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first, uint32_t end) {
    const Factors f{_mm_set1_epi16(static_cast<int16_t>(k.y_offset)),
                    _mm_set1_epi16(static_cast<int16_t>(k.y_scale - 65536)),
                    madd_factor(k.cr_to_r),
                    madd_factor(k.cb_to_g),
                    madd_factor(k.cr_to_g),
                    madd_factor(k.cb_to_b),
                    _mm_set1_epi32(32767)};
    const size_t out_row = size_t{frame.width} * 4;
    uint32_t r = first;
    for (; end - r >= 2; r += 2) vector_columns<TenBit, true>(frame, k, f, band + (r - first) * out_row, r);
    // An odd last row has its chroma row to itself.
    if (r < end) vector_columns<TenBit, false>(frame, k, f, band + (r - first) * out_row, r);
}

#endif

}  // namespace

void convert_rows_scalar(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                         uint32_t end, uint32_t first_column) {
    if (frame.format == PixelFormat::Yuv420p10) {
        scalar_rows<true>(frame, k, band, first, end, first_column, frame.width);
    } else {
        scalar_rows<false>(frame, k, band, first, end, first_column, frame.width);
    }
}

void convert_rows_vector(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                         uint32_t end) {
    const bool ten_bit = frame.format == PixelFormat::Yuv420p10;
#ifdef __SSE2__
    if (fits_vector_kernel(k)) {
        if (ten_bit) {
            vector_rows<true>(frame, k, band, first, end);
        } else {
            vector_rows<false>(frame, k, band, first, end);
        }
        return;
    }
#endif
    if (ten_bit) {
        scalar_rows<true>(frame, k, band, first, end);
    } else {
        scalar_rows<false>(frame, k, band, first, end);
    }
}

}  // namespace slx::color::detail

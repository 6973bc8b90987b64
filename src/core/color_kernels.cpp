// The per-pixel kernels of colour conversion. Products and sums are taken
// modulo 2^32 in both kernels, so the vector kernel gives the scalar kernel's
// bytes for every input.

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

template <bool TenBit>
void scalar_rows(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first, uint32_t end,
                 uint32_t first_column) {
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
        for (uint32_t x = first_column; x < frame.width; ++x) {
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

#ifdef __SSE2__

// A factor c as the 16-bit pair (lo, hi) with c = hi x 2^shift + lo, for
// _mm_madd_epi16 against pairs (s, s << shift): exact while s << shift fits
// 16 bits, which holds for chroma - 128 with shift 8 and for Y - 16 with
// shift 7. Every factor of the coefficient tables splits this way.
__m128i madd_factor(int32_t c, int shift) {
    const int32_t hi = c >> shift;
    const int32_t lo = c - hi * (1 << shift);
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(hi) << 16 | static_cast<uint16_t>(lo)));
}

// The 32-bit products of 8 16-bit samples with a factor, as two vectors of 4.
struct Products {
    __m128i lo;
    __m128i hi;
};

inline Products multiply(__m128i s, int shift, __m128i factor) {
    const __m128i shifted = _mm_slli_epi16(s, shift);
    return {_mm_madd_epi16(_mm_unpacklo_epi16(s, shifted), factor),
            _mm_madd_epi16(_mm_unpackhi_epi16(s, shifted), factor)};
}

// A chroma term spread over the 16 pixels that its 8 samples serve.
struct PixelTerms {
    __m128i q[4];
};

inline PixelTerms spread(Products t) {
    return {{_mm_unpacklo_epi32(t.lo, t.lo), _mm_unpackhi_epi32(t.lo, t.lo), _mm_unpacklo_epi32(t.hi, t.hi),
             _mm_unpackhi_epi32(t.hi, t.hi)}};
}

// (l + term) >> 16 for 16 pixels, saturated to bytes.
inline __m128i channel(const __m128i l[4], const PixelTerms& t) {
    const __m128i a = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(l[0], t.q[0]), 16),
                                      _mm_srai_epi32(_mm_add_epi32(l[1], t.q[1]), 16));
    const __m128i b = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(l[2], t.q[2]), 16),
                                      _mm_srai_epi32(_mm_add_epi32(l[3], t.q[3]), 16));
    return _mm_packus_epi16(a, b);
}

struct VectorFactors {
    __m128i y_offset;
    __m128i y_scale;
    __m128i cr_to_r;
    __m128i cb_to_g;
    __m128i cr_to_g;
    __m128i cb_to_b;
};

// 16 pixels of one row from their Y bytes and the pair's chroma terms.
inline void convert16(const uint8_t* y, uint8_t* out, const VectorFactors& f, const PixelTerms& tr,
                      const PixelTerms& tg, const PixelTerms& tb) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const Products l0 = multiply(_mm_sub_epi16(_mm_unpacklo_epi8(yy, zero), f.y_offset), 7, f.y_scale);
    const Products l1 = multiply(_mm_sub_epi16(_mm_unpackhi_epi8(yy, zero), f.y_offset), 7, f.y_scale);
    const __m128i l[4] = {l0.lo, l0.hi, l1.lo, l1.hi};

    const __m128i r = channel(l, tr);
    const __m128i g = channel(l, tg);
    const __m128i b = channel(l, tb);
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i rg_lo = _mm_unpacklo_epi8(r, g);
    const __m128i rg_hi = _mm_unpackhi_epi8(r, g);
    const __m128i ba_lo = _mm_unpacklo_epi8(b, alpha);
    const __m128i ba_hi = _mm_unpackhi_epi8(b, alpha);
    auto* dst = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(dst, _mm_unpacklo_epi16(rg_lo, ba_lo));
    _mm_storeu_si128(dst + 1, _mm_unpackhi_epi16(rg_lo, ba_lo));
    _mm_storeu_si128(dst + 2, _mm_unpacklo_epi16(rg_hi, ba_hi));
    _mm_storeu_si128(dst + 3, _mm_unpackhi_epi16(rg_hi, ba_hi));
}

void sse2_rows(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first, uint32_t end) {
    const VectorFactors f{_mm_set1_epi16(static_cast<int16_t>(k.y_offset)), madd_factor(k.y_scale, 7),
                          madd_factor(k.cr_to_r, 8), madd_factor(k.cb_to_g, 8),
                          madd_factor(k.cr_to_g, 8), madd_factor(k.cb_to_b, 8)};
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i round = _mm_set1_epi32(32768);
    const uint32_t vector_width = frame.width / 16 * 16;
    const size_t out_row = size_t{frame.width} * 4;

    for (uint32_t r = first; r < end; r += 2) {
        const uint32_t rows = std::min<uint32_t>(2, end - r);
        const uint8_t* cb = frame.planes[1].data() + (r / 2) * frame.strides[1];
        const uint8_t* cr = frame.planes[2].data() + (r / 2) * frame.strides[2];
        const uint8_t* y = frame.planes[0].data() + r * frame.strides[0];
        uint8_t* out = band + (r - first) * out_row;
        for (uint32_t x = 0; x < vector_width; x += 16) {
            const __m128i u = _mm_sub_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2)), zero), c128);
            const __m128i v = _mm_sub_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2)), zero), c128);
            const Products r_v = multiply(v, 8, f.cr_to_r);
            const Products g_u = multiply(u, 8, f.cb_to_g);
            const Products g_v = multiply(v, 8, f.cr_to_g);
            const Products b_u = multiply(u, 8, f.cb_to_b);
            const PixelTerms tr = spread({_mm_add_epi32(r_v.lo, round), _mm_add_epi32(r_v.hi, round)});
            const PixelTerms tg = spread({_mm_sub_epi32(round, _mm_add_epi32(g_u.lo, g_v.lo)),
                                          _mm_sub_epi32(round, _mm_add_epi32(g_u.hi, g_v.hi))});
            const PixelTerms tb = spread({_mm_add_epi32(b_u.lo, round), _mm_add_epi32(b_u.hi, round)});
            for (uint32_t i = 0; i < rows; ++i)
                convert16(y + i * frame.strides[0] + x, out + i * out_row + 4 * size_t{x}, f, tr, tg, tb);
        }
        if (vector_width < frame.width) scalar_rows<false>(frame, k, out, r, r + rows, vector_width);
    }
}

#endif

}  // namespace

void convert_rows_scalar(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                         uint32_t end, uint32_t first_column) {
    if (frame.format == PixelFormat::Yuv420p10) {
        scalar_rows<true>(frame, k, band, first, end, first_column);
    } else {
        scalar_rows<false>(frame, k, band, first, end, first_column);
    }
}

void convert_rows_8bit(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                       uint32_t end) {
#ifdef __SSE2__
    sse2_rows(frame, k, band, first, end);
#else
    scalar_rows<false>(frame, k, band, first, end, 0);
#endif
}

}  // namespace slx::color::detail

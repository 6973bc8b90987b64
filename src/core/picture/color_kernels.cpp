// The per-pixel kernels of colour conversion. The scalar kernel takes its
// products and sums modulo 2^32; the vector kernel computes the same sums
// exactly wherever they cannot wrap and leaves every other case to the scalar
// kernel, so the two give the same bytes for every input.

#include <algorithm>

#include "core/cpu_features.hpp"
#include "core/picture/color_impl.hpp"

#ifdef __SSE2__
#include <emmintrin.h>

#include "core/picture/color_vector_impl.hpp"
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
// pixels apart so that each chroma sample meets one of each. A sum L + T
// (luma part, chroma part) is kept as a high half and an unsigned low half,
// so that (L + T) >> 16 = hi(L) + hi(T) + carry(lo(L) + lo(T)); the carry is
// one signed compare of the two low halves with their top bits flipped.
// The luma part is L = d x y_scale + 32768 x (b & 1), b = y_scale - 65536
// and d = Y - y_offset: with e = d + 32768, lo(L) = mullo(e, b) and
// hi(L) = d + mulhi_epu16(e, b) - (b >> 1). The chroma part holds the rest
// of the rounding constant. When b is 0, lo(L) is 0 and there is no carry.
// Within these bounds every half fits 16 bits and no sum reaches 2^31.
bool fits_vector_kernel(const YuvCoefficients& k) {
    const auto fits = [](int32_t c) { return c > -(1 << 22) && c < (1 << 22); };
    const int32_t b = k.y_scale - 65536;
    return b >= 0 && b <= 32767 && (b == 0 || b % 2 == 1) && k.y_offset >= 0 && k.y_offset <= 255 && fits(k.cr_to_r) &&
           k.cb_to_g >= -32767 && k.cb_to_g <= 32767 && fits(k.cr_to_g) && fits(k.cb_to_b);
}

// SSE2's register set for the vector kernel's arithmetic.
struct Sse2 {
    using reg = __m128i;
    static reg set1(int16_t x) { return _mm_set1_epi16(x); }
    static reg add(reg a, reg b) { return _mm_add_epi16(a, b); }
    static reg sub(reg a, reg b) { return _mm_sub_epi16(a, b); }
    static reg mullo(reg a, reg b) { return _mm_mullo_epi16(a, b); }
    static reg mulhi(reg a, reg b) { return _mm_mulhi_epi16(a, b); }
    static reg mulhi_unsigned(reg a, reg b) { return _mm_mulhi_epu16(a, b); }
    static reg cmpgt(reg a, reg b) { return _mm_cmpgt_epi16(a, b); }
    static reg bit_and(reg a, reg b) { return _mm_and_si128(a, b); }
    static reg bit_xor(reg a, reg b) { return _mm_xor_si128(a, b); }
    template <int N>
    static reg srli(reg a) {
        return _mm_srli_epi16(a, N);
    }
    static reg packus(reg a, reg b) { return _mm_packus_epi16(a, b); }
    static reg unpacklo8(reg a, reg b) { return _mm_unpacklo_epi8(a, b); }
    static reg unpackhi8(reg a, reg b) { return _mm_unpackhi_epi8(a, b); }
    static reg unpacklo16(reg a, reg b) { return _mm_unpacklo_epi16(a, b); }
    static reg unpackhi16(reg a, reg b) { return _mm_unpackhi_epi16(a, b); }
    static reg unpacklo32(reg a, reg b) { return _mm_unpacklo_epi32(a, b); }
    static reg unpackhi32(reg a, reg b) { return _mm_unpackhi_epi32(a, b); }
    static void store_lanes(uint8_t* out, reg a, reg b, reg c, reg d) {
        auto* dst = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(dst, a);
        _mm_storeu_si128(dst + 1, b);
        _mm_storeu_si128(dst + 2, c);
        _mm_storeu_si128(dst + 3, d);
    }
};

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
template <bool TenBit, bool OddScale, bool Pair>
void vector_columns(const VideoFrame& frame, const YuvCoefficients& k, const Factors<Sse2>& f, uint8_t* out, uint32_t r,
                    uint32_t from) {
    const size_t out_row = size_t{frame.width} * 4;
    const size_t y_stride = frame.strides[0];
    const uint8_t* cb = frame.planes[1].data() + (r / 2) * frame.strides[1];
    const uint8_t* cr = frame.planes[2].data() + (r / 2) * frame.strides[2];
    const uint8_t* y = frame.planes[0].data() + r * y_stride;
    const uint32_t vector_width = frame.width / 16 * 16;
    for (uint32_t x = from; x < vector_width; x += 16) {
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
        const ChromaTerms<Sse2> t = chroma_terms<Sse2, OddScale>(u, v, f);
        convert_pixels<Sse2, OddScale>(y0, out + 4 * size_t{x}, f, t);
        if constexpr (Pair) convert_pixels<Sse2, OddScale>(y1, out + out_row + 4 * size_t{x}, f, t);
    }
    if (std::max(from, vector_width) < frame.width)
        scalar_rows<TenBit>(frame, k, out, r, r + (Pair ? 2 : 1), std::max(from, vector_width), frame.width);
}

// Columns from `from` on; `from` is a multiple of 16.
template <bool TenBit, bool OddScale>
void vector_rows(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first, uint32_t end,
                 uint32_t from) {
    const Factors<Sse2> f = make_factors<Sse2>(k);
    const size_t out_row = size_t{frame.width} * 4;
    uint32_t r = first;
    for (; end - r >= 2; r += 2)
        vector_columns<TenBit, OddScale, true>(frame, k, f, band + (r - first) * out_row, r, from);
    // An odd last row has its chroma row to itself.
    if (r < end) vector_columns<TenBit, OddScale, false>(frame, k, f, band + (r - first) * out_row, r, from);
}

template <bool TenBit>
void vector_rows(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first, uint32_t end,
                 uint32_t from) {
    if (k.y_scale == 65536) {
        vector_rows<TenBit, false>(frame, k, band, first, end, from);
    } else {
        vector_rows<TenBit, true>(frame, k, band, first, end, from);
    }
}

#endif

}  // namespace

void convert_columns_scalar(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                            uint32_t end, uint32_t first_column) {
    if (frame.format == PixelFormat::Yuv420p10) {
        scalar_rows<true>(frame, k, band, first, end, first_column, frame.width);
    } else {
        scalar_rows<false>(frame, k, band, first, end, first_column, frame.width);
    }
}

namespace {

void convert_rows_scalar(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                         uint32_t end) {
    if (frame.format == PixelFormat::Yuv420p10) {
        scalar_rows<true>(frame, k, band, first, end);
    } else {
        scalar_rows<false>(frame, k, band, first, end);
    }
}

#ifdef __SSE2__

// Columns from `from` on of a frame the vector kernel fits, or the scalar
// kernel for frames it does not.
void convert_rows_sse2_from(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                            uint32_t end, uint32_t from) {
    if (!fits_vector_kernel(k)) {
        convert_rows_scalar(frame, k, band, first, end);
    } else if (frame.format == PixelFormat::Yuv420p10) {
        vector_rows<true>(frame, k, band, first, end, from);
    } else {
        vector_rows<false>(frame, k, band, first, end, from);
    }
}

void convert_rows_sse2(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first, uint32_t end) {
    convert_rows_sse2_from(frame, k, band, first, end, 0);
}

#ifdef SLX_HAVE_AVX2
// 8-bit frames take 32 columns a step with AVX2 and the rest of each row with SSE2.
void convert_rows_avx2(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first, uint32_t end) {
    if (frame.format == PixelFormat::Yuv420p10 || !fits_vector_kernel(k)) {
        convert_rows_sse2(frame, k, band, first, end);
        return;
    }
    convert_columns_avx2(frame, k, band, first, end);
    convert_rows_sse2_from(frame, k, band, first, end, frame.width / 32 * 32);
}
#endif

#endif

}  // namespace

Kernels make_kernels(cpu::Level level) {
    Kernels table{.convert_rows = convert_rows_scalar};
#ifdef __SSE2__
    if (level >= cpu::Level::Sse2) table.convert_rows = convert_rows_sse2;
#endif
#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
    if (level >= cpu::Level::Avx2) table.convert_rows = convert_rows_avx2;
#endif
    (void)level;
    return table;
}

const Kernels& kernels() {
    static const Kernels table = make_kernels(cpu::level());
    return table;
}

}  // namespace slx::color::detail

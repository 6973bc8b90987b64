// The AVX2 kernel of 8-bit colour conversion: the SSE2 kernel's arithmetic on
// 32 pixels per step. The code after SLX_BEGIN_AVX2 is compiled for AVX2 (the
// shared arithmetic's templates with it, in this file's unnamed namespace);
// the kernel table runs it only where the processor has AVX2.

#include "core/picture/color_impl.hpp"

#ifdef SLX_HAVE_AVX2
#include <immintrin.h>

SLX_BEGIN_AVX2

#include "core/picture/color_vector_impl.hpp"

namespace slx::color::detail {
namespace {

struct Avx2 {
    using reg = __m256i;
    static reg set1(int16_t x) { return _mm256_set1_epi16(x); }
    static reg add(reg a, reg b) { return _mm256_add_epi16(a, b); }
    static reg sub(reg a, reg b) { return _mm256_sub_epi16(a, b); }
    static reg mullo(reg a, reg b) { return _mm256_mullo_epi16(a, b); }
    static reg mulhi(reg a, reg b) { return _mm256_mulhi_epi16(a, b); }
    static reg mulhi_unsigned(reg a, reg b) { return _mm256_mulhi_epu16(a, b); }
    static reg cmpgt(reg a, reg b) { return _mm256_cmpgt_epi16(a, b); }
    static reg bit_and(reg a, reg b) { return _mm256_and_si256(a, b); }
    static reg bit_xor(reg a, reg b) { return _mm256_xor_si256(a, b); }
    template <int N>
    static reg srli(reg a) {
        return _mm256_srli_epi16(a, N);
    }
    static reg packus(reg a, reg b) { return _mm256_packus_epi16(a, b); }
    static reg unpacklo8(reg a, reg b) { return _mm256_unpacklo_epi8(a, b); }
    static reg unpackhi8(reg a, reg b) { return _mm256_unpackhi_epi8(a, b); }
    static reg unpacklo16(reg a, reg b) { return _mm256_unpacklo_epi16(a, b); }
    static reg unpackhi16(reg a, reg b) { return _mm256_unpackhi_epi16(a, b); }
    static reg unpacklo32(reg a, reg b) { return _mm256_unpacklo_epi32(a, b); }
    static reg unpackhi32(reg a, reg b) { return _mm256_unpackhi_epi32(a, b); }
    // a to d hold pixels 0-3, 4-7, 8-11, 12-15 in their low lanes and 16-19,
    // 20-23, 24-27, 28-31 in their high lanes.
    static void store_lanes(uint8_t* out, reg a, reg b, reg c, reg d) {
        auto* dst = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(dst, _mm256_permute2x128_si256(a, b, 0x20));
        _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(c, d, 0x20));
        _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(a, b, 0x31));
        _mm256_storeu_si256(dst + 3, _mm256_permute2x128_si256(c, d, 0x31));
    }
};

// The 16 chroma samples serving luma columns x..x+31, minus 128: samples
// 0-7 in the low lane, 8-15 in the high one, as the luma lanes need them.
inline __m256i chroma16(const uint8_t* row, uint32_t x) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x / 2));
    return _mm256_sub_epi16(_mm256_cvtepu8_epi16(s), _mm256_set1_epi16(128));
}

inline __m256i load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Row r, and row r + 1 too when Pair, over columns below width rounded down to 32.
template <bool OddScale, bool Pair>
void columns(const VideoFrame& frame, const Factors<Avx2>& f, uint8_t* out, uint32_t r) {
    const size_t out_row = size_t{frame.width} * 4;
    const size_t y_stride = frame.strides[0];
    const uint8_t* cb = frame.planes[1].data() + (r / 2) * frame.strides[1];
    const uint8_t* cr = frame.planes[2].data() + (r / 2) * frame.strides[2];
    const uint8_t* y = frame.planes[0].data() + r * y_stride;
    const uint32_t vector_width = frame.width / 32 * 32;
    for (uint32_t x = 0; x < vector_width; x += 32) {
        const ChromaTerms<Avx2> t = chroma_terms<Avx2, OddScale>(chroma16(cb, x), chroma16(cr, x), f);
        convert_pixels<Avx2, OddScale>(load32(y + x), out + 4 * size_t{x}, f, t);
        if constexpr (Pair)
            convert_pixels<Avx2, OddScale>(load32(y + y_stride + x), out + out_row + 4 * size_t{x}, f, t);
    }
}

template <bool OddScale>
void rows(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first, uint32_t end) {
    const Factors<Avx2> f = make_factors<Avx2>(k);
    const size_t out_row = size_t{frame.width} * 4;
    uint32_t r = first;
    for (; end - r >= 2; r += 2) columns<OddScale, true>(frame, f, band + (r - first) * out_row, r);
    if (r < end) columns<OddScale, false>(frame, f, band + (r - first) * out_row, r);
}

}  // namespace

void convert_columns_avx2(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                          uint32_t end) {
    if (k.y_scale == 65536) {
        rows<false>(frame, k, band, first, end);
    } else {
        rows<true>(frame, k, band, first, end);
    }
}

}  // namespace slx::color::detail

SLX_END_AVX2

#endif

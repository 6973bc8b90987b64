// SSE2 forms of planar and angular intra prediction, 8 samples (4 for 4x4
// blocks) at a time in 16-bit lanes. Every weighted sum of samples of up to
// 10 bits stays below 65,536, so the lanes hold them unsigned without loss.

#ifdef __SSE2__

#include <emmintrin.h>

#include "hevc/decoder/recon_kernels.hpp"

namespace slx::hevc {
namespace {

__m128i load(const uint16_t* at, bool four) {
    return four ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))
                : _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

void store(uint16_t* at, __m128i v, bool four) {
    if (four) _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

__m128i set16(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }

// Samples i..i+7 of one line of an angular prediction.
__m128i angular_line(const uint16_t* ref, int i, int idx, int fact, bool four) {
    const __m128i a = load(ref + i + idx + 1, four);
    if (!fact) return a;
    const __m128i b = load(ref + i + idx + 2, four);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, set16(32 - fact)), _mm_mullo_epi16(b, set16(fact)));
    return _mm_srli_epi16(_mm_add_epi16(sum, set16(16)), 5);
}

// Rows r[0..7] of 8 lanes become columns.
void transpose8(__m128i* r) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4), r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5), r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6), r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7), r[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace

void predict_planar_sse2(uint16_t* samples, size_t stride, const uint16_t* top, const uint16_t* left,
                         unsigned log2_size) {
    const int size = 1 << log2_size;
    const bool four = size == 4;
    for (int x = 0; x < size; x += 8) {
        const __m128i lane = _mm_add_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), set16(x));
        const __m128i from_left = _mm_sub_epi16(set16(size - 1), lane);
        // (x + 1) * top[size] + size: the part that no row changes.
        const __m128i base =
            _mm_add_epi16(_mm_mullo_epi16(_mm_add_epi16(lane, set16(1)), set16(top[size])), set16(size));
        const __m128i above = load(top + x, four);
        uint16_t* out = samples + x;
        for (int y = 0; y < size; ++y, out += stride) {
            const __m128i sum =
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(from_left, set16(left[y])), base),
                              _mm_add_epi16(_mm_mullo_epi16(above, set16(size - 1 - y)), set16((y + 1) * left[size])));
            store(out, _mm_srli_epi16(sum, static_cast<int>(log2_size + 1)), four);
        }
    }
}

void predict_angular_sse2(uint16_t* samples, size_t stride, const uint16_t* ref, unsigned size, int angle,
                          bool transposed) {
    const bool four = size == 4;
    const int block = four ? 4 : 8;
    const int n = static_cast<int>(size);
    for (int first = 0; first < n; first += block) {
        for (int i = 0; i < n; i += block) {
            __m128i lines[8] = {};
            for (int l = 0; l < block; ++l) {
                const int line = first + l;
                lines[l] = angular_line(ref, i, ((line + 1) * angle) >> 5, ((line + 1) * angle) & 31, four);
            }
            // For the horizontal modes a line is a column of the block.
            if (transposed) transpose8(lines);
            for (int l = 0; l < block; ++l) {
                uint16_t* out = transposed ? samples + (i + l) * stride + first : samples + (first + l) * stride + i;
                store(out, lines[l], four);
            }
        }
    }
}

}  // namespace slx::hevc

#endif

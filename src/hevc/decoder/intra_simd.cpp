// SSE2 forms of DC, planar and angular intra prediction and of the
// references' smoothing, 8 samples (4 for 4x4
// blocks) at a time in 16-bit lanes. Every weighted sum of samples of up to
// 10 bits stays below 65,536, so the lanes hold them unsigned without loss.

#ifdef __SSE2__

#include <emmintrin.h>

#include "hevc/decoder/recon_kernels.hpp"

namespace slx::hevc {
namespace {

// With four, only four samples are read, into the low lanes, and the upper four lanes come back
// zero, so a 4x4 row never reads past its own samples.
__m128i load(const uint16_t* at, bool four) {
    return four ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))
                : _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// With four, only the low four lanes are written, so whatever follows a 4-sample row is left
// untouched.
void store(uint16_t* at, __m128i v, bool four) {
    if (four) _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

__m128i set16(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }

// The two references' weights of one line of an angular prediction.
struct AngularLine {
    const uint16_t* ref;  // the line's first reference
    // 32 - fact and fact in every lane, weighing ref[i] and ref[i + 1] for output sample i.
    __m128i near_weight, far_weight;
    // Set when fact is 0: the far weight is then zero, so the loaded references are returned as
    // they are and the second load and the multiplies are skipped.
    bool copy;  // the line copies its references
};

AngularLine angular_line(const uint16_t* ref, int line, int angle) {
    const int position = (line + 1) * angle;
    const int fact = position & 31;
    return {ref + (position >> 5) + 1, set16(32 - fact), set16(fact), fact == 0};
}

// Samples i..i+7 (i..i+3 when four) of one line.
__m128i angular_samples(const AngularLine& line, int i, bool four) {
    const __m128i a = load(line.ref + i, four);
    if (line.copy) return a;
    const __m128i b = load(line.ref + i + 1, four);
    // The weights add to 32, so the sum plus 16 is at most 32 * 1023 + 16 = 32,752, and the low 16
    // bits that mullo keeps are exact.
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, line.near_weight), _mm_mullo_epi16(b, line.far_weight));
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
            // (size - 1 - x) left[y] + (x + 1) top[size] + size + (size - 1 - y) top[x] + (y + 1)
            // left[size]: each pair of weights adds to size, so at size 32 and 10 bits the sum is
            // at most 2 * 32 * 1023 + 32 = 65,504.
            const __m128i sum =
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(from_left, set16(left[y])), base),
                              _mm_add_epi16(_mm_mullo_epi16(above, set16(size - 1 - y)), set16((y + 1) * left[size])));
            // Divides by 2 * size: size 8 with every reference 100 gives 1608 >> 4 = 100.
            store(out, _mm_srli_epi16(sum, static_cast<int>(log2_size + 1)), four);
        }
    }
}

void predict_angular_sse2(uint16_t* samples, size_t stride, const uint16_t* ref, unsigned size, int angle,
                          bool transposed) {
    const int n = static_cast<int>(size);
    const bool four = n == 4;
    if (!transposed) {
        for (int l = 0; l < n; ++l) {
            const AngularLine line = angular_line(ref, l, angle);
            for (int i = 0; i < n; i += 8) store(samples + l * stride + i, angular_samples(line, i, four), four);
        }
        return;
    }
    // For the horizontal modes a line is a column of the block: tiles of
    // eight lines (four for 4x4 blocks) are turned before they are stored.
    const int tile = four ? 4 : 8;
    for (int first = 0; first < n; first += tile) {
        AngularLine lines[8];
        for (int l = 0; l < tile; ++l) lines[l] = angular_line(ref, first + l, angle);
        for (int i = 0; i < n; i += tile) {
            __m128i r[8];
            // Zero lanes fill a 4x4 tile out to eight rows, so after the turn the low four lanes
            // of r[0..3] hold only real samples.
            for (int l = 0; l < 8; ++l) r[l] = l < tile ? angular_samples(lines[l], i, four) : _mm_setzero_si128();
            transpose8(r);
            // After the turn, lane m of r[l] is sample i + l of line first + m, so it lands at row
            // i + l, column first + m.
            for (int l = 0; l < tile; ++l) store(samples + (i + l) * stride + first, r[l], four);
        }
    }
}

void predict_dc_sse2(uint16_t* samples, size_t stride, const uint16_t* corner, unsigned log2_size, bool edge_filters) {
    const int size = 1 << log2_size;
    const bool four = size == 4;
    const uint16_t* top = corner + 1;
    const uint16_t* left = corner - size;  // the left column, bottom first
    const __m128i ones = set16(1);
    __m128i sums = _mm_setzero_si128();
    // madd against ones adds neighbouring pairs into 32-bit lanes, so the sum of up to 64
    // references cannot overflow; the zero lanes of a 4-sample load add nothing.
    for (int i = 0; i < size; i += 8)
        sums = _mm_add_epi32(
            sums, _mm_add_epi32(_mm_madd_epi16(load(top + i, four), ones), _mm_madd_epi16(load(left + i, four), ones)));
    // Swapping the 64-bit halves, then neighbouring 32-bit lanes, puts the total of all four lanes
    // in the lowest one, which is the one read.
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0x4e));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0xb1));
    // The rounded mean of the 2 * size references: size 4 with references summing to 800 gives
    // (800 + 4) >> 3 = 100.
    const int dc = (_mm_cvtsi128_si32(sums) + size) >> (log2_size + 1);
    const __m128i fill = set16(dc);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; x += 8) store(samples + y * stride + x, fill, four);
    if (!edge_filters) return;
    const __m128i blend = set16(3 * dc + 2);
    for (int x = 0; x < size; x += 8)
        store(samples + x, _mm_srli_epi16(_mm_add_epi16(load(top + x, four), blend), 2), four);
    // The corner sample weighs both of its neighbours (corner[-1] is left[0]). It must come after
    // the row store, which gave it the top-only blend.
    samples[0] = static_cast<uint16_t>((corner[-1] + 2 * dc + top[0] + 2) >> 2);
    for (int y = 1; y < size; ++y) samples[y * stride] = static_cast<uint16_t>((corner[-1 - y] + 3 * dc + 2) >> 2);
}

void smooth_references_sse2(uint16_t* out, const uint16_t* in, unsigned count) {
    const unsigned last = count - 1;
    out[0] = in[0];
    out[last] = in[last];
    unsigned i = 1;
    // Each step reads up to in[i + 8], so it runs while that is at most in[last]. With count 20 it
    // steps at i = 1 and 9 and leaves 17 and 18 to the loop below.
    for (; i + 8 <= last; i += 8) {
        const __m128i before = load(in + i - 1, false), at = load(in + i, false), after = load(in + i + 1, false);
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(before, after), _mm_add_epi16(_mm_slli_epi16(at, 1), set16(2)));
        store(out + i, _mm_srli_epi16(sum, 2), false);
    }
    for (; i < last; ++i) out[i] = static_cast<uint16_t>((in[i - 1] + 2 * in[i] + in[i + 1] + 2) >> 2);
}

}  // namespace slx::hevc

#endif

// The gradient's colours for a run of positions: the scalar form and its
// SSE2 form, four at a time.

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ui/gfx/gradient_impl.hpp"

namespace slx::gfx {

// One color_at per position; the vector form also uses this for blocks with NaN and for its tail.
void gradient_colors_scalar(const Gradient3& gradient, const float* t, uint32_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = gradient.color_at(t[i]);
}

#ifdef __SSE2__
namespace {

// Bitwise choice: lanes whose mask is all ones take a, and the rest take b.
__m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
__m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

}  // namespace

// The same float operations as Gradient3::color_at in the same order, lane
// by lane: clamp, pick the segment, divide, clamp, mix, truncate.
void gradient_colors_sse2(const Gradient3& g, const float* t, uint32_t* out, size_t n) {
    const auto& s = g.stops;
    // Flooring each span at 0.000001 keeps stops that share a position from dividing by zero.
    const float span01 = std::max(s[1].position - s[0].position, 0.000001f);
    const float span12 = std::max(s[2].position - s[1].position, 0.000001f);
    if (std::isnan(s[0].position) || std::isnan(s[1].position) || std::isnan(s[2].position) || std::isnan(span01) ||
        std::isnan(span12))
        return gradient_colors_scalar(g, t, out, n);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 p0 = _mm_set1_ps(s[0].position);
    const __m128 p1 = _mm_set1_ps(s[1].position);
    const __m128 p2 = _mm_set1_ps(s[2].position);
    const __m128 d01 = _mm_set1_ps(span01);
    const __m128 d12 = _mm_set1_ps(span12);
    const auto channel = [](const ColorStop& stop, int c) {
        const Rgba k = stop.color;
        return float(c == 0 ? k.r : c == 1 ? k.g : c == 2 ? k.b : k.a);
    };
    __m128 c0[4], c1[4], c2[4];
    for (int c = 0; c < 4; ++c) {
        c0[c] = _mm_set1_ps(channel(s[0], c));
        c1[c] = _mm_set1_ps(channel(s[1], c));
        c2[c] = _mm_set1_ps(channel(s[2], c));
    }
    const __m128i first = _mm_set1_epi32(int32_t(s[0].color.draw_word()));
    const __m128i last = _mm_set1_epi32(int32_t(s[2].color.draw_word()));

    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 v = _mm_loadu_ps(t + i);
        // An unordered compare of v with itself flags the NaN lanes; a block with any such lane
        // goes whole to the scalar path.
        if (_mm_movemask_ps(_mm_cmpunord_ps(v, v)) != 0) {
            gradient_colors_scalar(g, t + i, out + i, 4);
            continue;
        }
        // Clamping comes first, so t = -3 becomes 0 and t = 7 becomes 1.
        v = _mm_min_ps(_mm_max_ps(v, zero), one);
        // Lanes at or below the first stop later take its word outright, so t = 0 with two stops
        // at 0 gives the first stop's colour.
        const __m128 low = _mm_cmple_ps(v, p0);
        const __m128 in_first = _mm_cmple_ps(v, p1);
        const __m128 in_second = _mm_cmple_ps(v, p2);
        // Lanes at or below stop 1 use segment 0 to 1 and the rest use segment 1 to 2, so a t
        // exactly on stop 1 takes the lower segment.
        const __m128 pa = select(in_first, p0, p1);
        const __m128 d = select(in_first, d01, d12);
        const __m128 f = _mm_min_ps(_mm_max_ps(_mm_div_ps(_mm_sub_ps(v, pa), d), zero), one);
        __m128i mixed = _mm_setzero_si128();
        for (int c = 0; c < 4; ++c) {
            const __m128 a = select(in_first, c0[c], c1[c]);
            const __m128 b = select(in_first, c1[c], c2[c]);
            // Adding 0.5 before truncating rounds non-negative values to the nearest integer:
            // 127.5 becomes 128.
            const __m128 value = _mm_add_ps(_mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(b, a))), half);
            // Channel c moves to bits 8c, so red lands in the low byte as in draw words.
            mixed = _mm_or_si128(mixed, _mm_slli_epi32(_mm_cvttps_epi32(value), 8 * c));
        }
        // Lanes past the last stop take its word; the low mask then overrides with the first
        // stop's word.
        __m128i words = select(_mm_castps_si128(in_second), mixed, last);
        words = select(_mm_castps_si128(low), first, words);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), words);
    }
    // The remaining zero to three positions go through the scalar path.
    gradient_colors_scalar(g, t + i, out + i, n - i);
}
#endif

}  // namespace slx::gfx

// The shadow's row weights: the scalar form and its SSE2 form, which gives
// the same floats (the same operations in the same order in every lane).

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ui/gfx/shadow_impl.hpp"

namespace slx::gfx {

// For k = 2 and u = 6, the value lies between grid columns 1 and 2 at fraction 2 / 4 = 0.5.
void shadow_weights_scalar(const ShadowRow& row, int64_t u0, int64_t u1, float* out) {
    const int64_t step = int64_t(1) << row.k;
    const float inv_step = 1.0f / float(step);
    for (int64_t u = u0; u < u1; ++u) {
        const float* c = row.column + (u >> row.k);
        const float value = c[0] + (c[1] - c[0]) * (float(u & (step - 1)) * inv_step);
        // Values at or below 0.004, and NaN values, give a weight of 0.
        out[u - u0] = value > 0.004f ? value * row.opacity * row.alpha : 0.0f;
    }
}

#ifdef __SSE2__
void shadow_weights_sse2(const ShadowRow& row, int64_t u0, int64_t u1, float* out) {
    // Only the step-4 grid is vectorised; other steps take the scalar form.
    if (row.k != 2) {
        shadow_weights_scalar(row, u0, u1, out);
        return;
    }
    // Rounds u0 up to a multiple of 4, so each vector step covers one whole cell that shares c[0]
    // and c[1]. For example, u0 = 5 gives a scalar head of 5 to 7.
    const int64_t head = std::min(u1, (u0 + 3) & ~int64_t(3));
    shadow_weights_scalar(row, u0, head, out);
    const __m128 fractions = _mm_setr_ps(0.0f, 0.25f, 0.5f, 0.75f);
    const __m128 threshold = _mm_set1_ps(0.004f);
    const __m128 opacity = _mm_set1_ps(row.opacity);
    const __m128 alpha = _mm_set1_ps(row.alpha);
    int64_t u = head;
    for (; u + 4 <= u1; u += 4) {
        const float* c = row.column + (u >> 2);
        // The lane fractions equal the scalar (u & 3) * 0.25 exactly.
        const __m128 value = _mm_add_ps(_mm_set1_ps(c[0]), _mm_mul_ps(_mm_set1_ps(c[1] - c[0]), fractions));
        const __m128 weight = _mm_mul_ps(_mm_mul_ps(value, opacity), alpha);
        // The compare mask zeroes lanes whose value is at or below the threshold or is NaN.
        _mm_storeu_ps(out + (u - u0), _mm_and_ps(_mm_cmpgt_ps(value, threshold), weight));
    }
    shadow_weights_scalar(row, u, u1, out + (u - u0));
}
#endif

}  // namespace slx::gfx

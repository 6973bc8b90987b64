// The row distances of rounded shapes in their scalar, SSE2 and AVX2 forms:
// the vector forms take the scalar rule's operations in the same order, so
// the same floats (square roots are exact in both).

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "core/cpu_features.hpp"
#include "ui/gfx/pixel_math_impl.hpp"
#include "ui/gfx/rounded_impl.hpp"

namespace slx::gfx {

// The reference form, which measures each pixel at its centre i + 0.5.
void rounded_distances_scalar(const RoundedShape& shape, float py, int64_t begin, int64_t end, float* out) {
    for (int64_t i = begin; i < end; ++i)
        out[i - begin] = rounded_distance(float(i) + 0.5f, py, shape.cx, shape.cy, shape.hw, shape.hh, shape.m);
}

#ifdef __SSE2__
void rounded_distances_sse2(const RoundedShape& shape, float py, int64_t begin, int64_t end, float* out) {
    // qy and its square depend on the row only, so they are computed once per call. corner_row is
    // all ones when qy > 0.
    const float qy = std::fabs(py - shape.cy) + (shape.m - shape.hh);
    const __m128 qy4 = _mm_set1_ps(qy);
    const __m128 qy_squared = _mm_set1_ps(qy * qy);
    const __m128 corner_row = _mm_castsi128_ps(_mm_set1_epi32(qy > 0.0f ? -1 : 0));
    const __m128 cx = _mm_set1_ps(shape.cx);
    const __m128 inset = _mm_set1_ps(shape.m - shape.hw);
    const __m128 half = _mm_set1_ps(0.5f);
    // Clearing the sign bit gives each lane's absolute value, as fabs does.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128i step = _mm_set1_epi32(4);
    // Indices are kept in int32 lanes, which the header's bound end < 2^31 allows. Lane n holds
    // begin + n.
    __m128i index = _mm_add_epi32(_mm_set1_epi32(int32_t(begin)), _mm_setr_epi32(0, 1, 2, 3));
    int64_t i = begin;
    for (; i + 4 <= end; i += 4) {
        const __m128 px = _mm_add_ps(_mm_cvtepi32_ps(index), half);
        const __m128 qx = _mm_add_ps(_mm_and_ps(_mm_sub_ps(px, cx), magnitude), inset);
        const __m128 round = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(qx, qx), qy_squared));
        // On equality or NaN, both this and the scalar ternary return qy.
        const __m128 straight = _mm_max_ps(qx, qy4);  // qx > qy ? qx : qy
        // A lane takes the square-root form only where qx > 0 and qy > 0, the scalar rule's
        // condition. A NaN qx compares false here, as in the scalar form.
        const __m128 corner = _mm_and_ps(_mm_cmpgt_ps(qx, _mm_setzero_ps()), corner_row);
        // SSE2 has no blend, so the two candidates are selected with and, andnot and or on the
        // all-ones or zero mask.
        _mm_storeu_ps(out + (i - begin), _mm_or_ps(_mm_and_ps(corner, round), _mm_andnot_ps(corner, straight)));
        index = _mm_add_epi32(index, step);
    }
    // Handles the remaining zero to three pixels.
    rounded_distances_scalar(shape, py, i, end, out + (i - begin));
}

#ifdef SLX_HAVE_AVX2
SLX_TARGET_AVX2 void rounded_distances_avx2(const RoundedShape& shape, float py, int64_t begin, int64_t end,
                                            float* out) {
    const float qy = std::fabs(py - shape.cy) + (shape.m - shape.hh);
    const __m256 qy8 = _mm256_set1_ps(qy);
    const __m256 qy_squared = _mm256_set1_ps(qy * qy);
    const __m256 corner_row = _mm256_castsi256_ps(_mm256_set1_epi32(qy > 0.0f ? -1 : 0));
    const __m256 cx = _mm256_set1_ps(shape.cx);
    const __m256 inset = _mm256_set1_ps(shape.m - shape.hw);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256i step = _mm256_set1_epi32(8);
    __m256i index = _mm256_add_epi32(_mm256_set1_epi32(int32_t(begin)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int64_t i = begin;
    for (; i + 8 <= end; i += 8) {
        const __m256 px = _mm256_add_ps(_mm256_cvtepi32_ps(index), half);
        const __m256 qx = _mm256_add_ps(_mm256_and_ps(_mm256_sub_ps(px, cx), magnitude), inset);
        const __m256 round = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(qx, qx), qy_squared));
        const __m256 straight = _mm256_max_ps(qx, qy8);
        // _CMP_GT_OQ is false on NaN, matching the scalar greater-than.
        const __m256 corner = _mm256_and_ps(_mm256_cmp_ps(qx, _mm256_setzero_ps(), _CMP_GT_OQ), corner_row);
        // blendv picks round where the mask's sign bit is set; each mask lane is all ones or zero.
        _mm256_storeu_ps(out + (i - begin), _mm256_blendv_ps(straight, round, corner));
        index = _mm256_add_epi32(index, step);
    }
    // The last zero to seven pixels go to the SSE2 form, which finishes its own tail in scalar.
    rounded_distances_sse2(shape, py, i, end, out + (i - begin));
}
#endif
#endif

}  // namespace slx::gfx

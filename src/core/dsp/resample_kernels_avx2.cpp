// The AVX2 forms of the resampler's filter loop: eight taps a step. The code
// after SLX_BEGIN_AVX2 is compiled for AVX2 (the shared position walk with
// it, in its unnamed namespace); the kernel table runs it only where the
// processor has AVX2.

#include <algorithm>
#include <cstdint>

#include "core/dsp/resample_kernels.hpp"

#ifdef SLX_HAVE_AVX2
#include <immintrin.h>

SLX_BEGIN_AVX2

#include "core/dsp/resample_loop_impl.hpp"

namespace slx::resample {

namespace {

__m128 fold_halves(__m256 v) { return _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)); }

}  // namespace

size_t filter_mono_avx2(const FilterJob& job, Cursor& cursor) {
    return walk_positions(job, 1, cursor, [](const float* c, const float* in, float* out) {
        __m256 even = _mm256_setzero_ps();
        __m256 odd = _mm256_setzero_ps();
        for (size_t j = 0; j < taps; j += 16) {
            even = _mm256_add_ps(even, _mm256_mul_ps(_mm256_loadu_ps(c + j), _mm256_loadu_ps(in + j)));
            odd = _mm256_add_ps(odd, _mm256_mul_ps(_mm256_loadu_ps(c + j + 8), _mm256_loadu_ps(in + j + 8)));
        }
        __m128 sum = fold_halves(_mm256_add_ps(even, odd));
        sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
        *out = _mm_cvtss_f32(sum);
    });
}

// Frames alternate left and right: each tap is laid beside itself to meet both.
size_t filter_stereo_avx2(const FilterJob& job, Cursor& cursor) {
    const __m256i first_four = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i last_four = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    return walk_positions(job, 2, cursor, [&](const float* c, const float* in, float* out) {
        __m256 first = _mm256_setzero_ps();
        __m256 second = _mm256_setzero_ps();
        for (size_t j = 0; j < taps; j += 8) {
            const __m256 eight = _mm256_loadu_ps(c + j);
            first = _mm256_add_ps(
                first, _mm256_mul_ps(_mm256_permutevar8x32_ps(eight, first_four), _mm256_loadu_ps(in + 2 * j)));
            second = _mm256_add_ps(
                second, _mm256_mul_ps(_mm256_permutevar8x32_ps(eight, last_four), _mm256_loadu_ps(in + 2 * j + 8)));
        }
        __m128 sum = fold_halves(_mm256_add_ps(first, second));
        sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        _mm_storel_pi(reinterpret_cast<__m64*>(out), sum);
    });
}

}  // namespace slx::resample

SLX_END_AVX2

#endif

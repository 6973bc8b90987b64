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

// Frames made together: their sums are folded side by side.
constexpr size_t group = 4;

__m128 fold_halves(__m256 v) { return _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)); }

// The eight partial sums of one mono output.
__m256 mono_sums(const float* c, const float* in) {
    __m256 even = _mm256_setzero_ps();
    __m256 odd = _mm256_setzero_ps();
    for (size_t j = 0; j < taps; j += 16) {
        even = _mm256_add_ps(even, _mm256_mul_ps(_mm256_loadu_ps(c + j), _mm256_loadu_ps(in + j)));
        odd = _mm256_add_ps(odd, _mm256_mul_ps(_mm256_loadu_ps(c + j + 8), _mm256_loadu_ps(in + j + 8)));
    }
    return _mm256_add_ps(even, odd);
}

// Summed in the order mono_group sums, so that an output never depends on
// the batch it falls in.
void mono_avx2(const float* c, const float* in, float* out) {
    __m256 sum = mono_sums(c, in);
    sum = _mm256_hadd_ps(sum, sum);
    sum = _mm256_hadd_ps(sum, sum);
    *out = _mm_cvtss_f32(fold_halves(sum));
}

// Frames alternate left and right: each tap is laid beside itself to meet
// both. Answers left, right, left, right... partial sums of one output.
__m256 stereo_sums(const float* c, const float* in) {
    const __m256i first_four = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i last_four = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    __m256 first = _mm256_setzero_ps();
    __m256 second = _mm256_setzero_ps();
    for (size_t j = 0; j < taps; j += 8) {
        const __m256 eight = _mm256_loadu_ps(c + j);
        first = _mm256_add_ps(first,
                              _mm256_mul_ps(_mm256_permutevar8x32_ps(eight, first_four), _mm256_loadu_ps(in + 2 * j)));
        second = _mm256_add_ps(
            second, _mm256_mul_ps(_mm256_permutevar8x32_ps(eight, last_four), _mm256_loadu_ps(in + 2 * j + 8)));
    }
    return _mm256_add_ps(first, second);
}

// The same order as stereo_group's.
void stereo_avx2(const float* c, const float* in, float* out) {
    __m128 sum = fold_halves(stereo_sums(c, in));
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    _mm_storel_pi(reinterpret_cast<__m64*>(out), sum);
}

// Four mono outputs: the sums of a, b, c and d folded into one vector.
void mono_group(const OutputTaps* o, float* out) {
    const __m256 ab =
        _mm256_hadd_ps(mono_sums(o[0].coefficients, o[0].input), mono_sums(o[1].coefficients, o[1].input));
    const __m256 cd =
        _mm256_hadd_ps(mono_sums(o[2].coefficients, o[2].input), mono_sums(o[3].coefficients, o[3].input));
    _mm_storeu_ps(out, fold_halves(_mm256_hadd_ps(ab, cd)));
}

// Four stereo outputs: the halves of a and b, and of c and d, added, then
// the left and right sums of all four gathered in output order.
void stereo_group(const OutputTaps* o, float* out) {
    const __m256 a = stereo_sums(o[0].coefficients, o[0].input);
    const __m256 b = stereo_sums(o[1].coefficients, o[1].input);
    const __m256 c = stereo_sums(o[2].coefficients, o[2].input);
    const __m256 d = stereo_sums(o[3].coefficients, o[3].input);
    const __m256 ab = _mm256_add_ps(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31));
    const __m256 cd = _mm256_add_ps(_mm256_permute2f128_ps(c, d, 0x20), _mm256_permute2f128_ps(c, d, 0x31));
    // Lanes: a and c below, b and d above.
    const __m256 acbd = _mm256_add_ps(_mm256_shuffle_ps(ab, cd, _MM_SHUFFLE(1, 0, 1, 0)),
                                      _mm256_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m256d in_order = _mm256_permute4x64_pd(_mm256_castps_pd(acbd), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_ps(out, _mm256_castpd_ps(in_order));
}

// split_positions four at a time; a batch's last group may run past its
// count, into offsets of no use but always set.
static_assert(batch_outputs % group == 0);
void split_positions_avx2(BatchPositions& batch, size_t count) {
    const __m256d scale = _mm256_set1_pd(static_cast<double>(phases));
    const __m128i last = _mm_set1_epi32(static_cast<int32_t>(phases - 1));
    for (size_t n = 0; n < count; n += group) {
        const __m256d offset = _mm256_loadu_pd(&batch.offset[n]);
        const __m128i frame = _mm256_cvttpd_epi32(offset);
        const __m256d phase = _mm256_mul_pd(_mm256_sub_pd(offset, _mm256_cvtepi32_pd(frame)), scale);
        const __m128i p = _mm_min_epi32(_mm256_cvttpd_epi32(phase), last);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&batch.frame[n]), frame);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&batch.phase[n]), p);
        _mm_storeu_ps(&batch.weight[n], _mm256_cvtpd_ps(_mm256_sub_pd(phase, _mm256_cvtepi32_pd(p))));
    }
}

template <class Group, class One>
void grouped(const OutputTaps* outputs, size_t count, size_t channels, float* out, Group&& four, One&& one) {
    size_t n = 0;
    for (; n + group <= count; n += group) four(outputs + n, out + n * channels);
    each_output(outputs + n, count - n, channels, out + n * channels, one);
}

}  // namespace

size_t filter_mono_avx2(const FilterJob& job, Cursor& cursor) {
    return walk_positions(job, 1, cursor, split_positions_avx2,
                          [](const OutputTaps* outputs, size_t count, float* out) {
                              grouped(outputs, count, 1, out, mono_group, mono_avx2);
                          });
}

size_t filter_stereo_avx2(const FilterJob& job, Cursor& cursor) {
    return walk_positions(job, 2, cursor, split_positions_avx2,
                          [](const OutputTaps* outputs, size_t count, float* out) {
                              grouped(outputs, count, 2, out, stereo_group, stereo_avx2);
                          });
}

}  // namespace slx::resample

SLX_END_AVX2

#endif

/*
 * Builds the resampler's windowed-sinc bank, sizes the cache of blended rows, and picks the filter
 * loop for this processor. Every loop goes through walk_positions. The loops differ only in how a
 * batch's positions are split into frame, phase and weight, and in how the 32 products are summed:
 * scalar for any channel count, or SSE2 and AVX2 for mono and stereo. kernels() chooses the table
 * once, from cpu::level().
 */
#include "core/dsp/resample_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "core/dsp/resample_loop_impl.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace slx::resample {

#ifdef SLX_HAVE_AVX2
// In resample_kernels_avx2.cpp.
size_t filter_mono_avx2(const FilterJob& job, Cursor& cursor);
size_t filter_stereo_avx2(const FilterJob& job, Cursor& cursor);
#endif

namespace {

// Blackman window on 0..1, zero outside: w = 0 and w = 1 give 0, and w = 0.5 gives 1.
double blackman(double w) {
    if (w < 0.0 || w > 1.0) return 0.0;
    constexpr double pi = std::numbers::pi;
    return 0.42 - 0.5 * std::cos(2.0 * pi * w) + 0.08 * std::cos(4.0 * pi * w);
}

// With no vector level available, these fixed-channel scalar forms fill the table.
size_t filter_mono_scalar(const FilterJob& job, Cursor& cursor) { return filter_scalar(job, 1, cursor); }
size_t filter_stereo_scalar(const FilterJob& job, Cursor& cursor) { return filter_scalar(job, 2, cursor); }

#ifdef __SSE2__
// split_positions two at a time. SSE2 has no 32-bit minimum: a phase above
// the last is masked to it.
static_assert(batch_outputs % 2 == 0);
// For each pair of offsets, the frame is the truncated offset and the phase is the fractional part
// times 256. p is the truncated phase and the weight is what remains. For example, 3.75 gives
// frame 3, phase 192.0, p 192 and weight 0.
void split_positions_sse2(BatchPositions& batch, size_t count) {
    const __m128d scale = _mm_set1_pd(static_cast<double>(phases));
    const __m128i last = _mm_set1_epi32(static_cast<int32_t>(phases - 1));
    for (size_t n = 0; n < count; n += 2) {
        const __m128d offset = _mm_loadu_pd(&batch.offset[n]);
        const __m128i frame = _mm_cvttpd_epi32(offset);
        const __m128d phase = _mm_mul_pd(_mm_sub_pd(offset, _mm_cvtepi32_pd(frame)), scale);
        __m128i p = _mm_cvttpd_epi32(phase);
        // A fractional part within rounding of 1 can scale to 256. The mask swaps such a p for
        // 255, and its weight then comes out near 1.
        const __m128i above = _mm_cmpgt_epi32(p, last);
        p = _mm_or_si128(_mm_andnot_si128(above, p), _mm_and_si128(above, last));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&batch.frame[n]), frame);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&batch.phase[n]), p);
        const __m128 weight = _mm_cvtpd_ps(_mm_sub_pd(phase, _mm_cvtepi32_pd(p)));
        _mm_storel_pi(reinterpret_cast<__m64*>(&batch.weight[n]), weight);
    }
}

// Each of the two four-lane accumulators sums every eighth tap per lane. The lanes are then
// folded: lanes 2 and 3 are added onto 0 and 1, then lane 1 onto lane 0.
void mono_sse2(const float* c, const float* in, float* out) {
    __m128 even = _mm_setzero_ps();
    __m128 odd = _mm_setzero_ps();
    for (size_t j = 0; j < taps; j += 8) {
        even = _mm_add_ps(even, _mm_mul_ps(_mm_loadu_ps(c + j), _mm_loadu_ps(in + j)));
        odd = _mm_add_ps(odd, _mm_mul_ps(_mm_loadu_ps(c + j + 4), _mm_loadu_ps(in + j + 4)));
    }
    __m128 sum = _mm_add_ps(even, odd);
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
    *out = _mm_cvtss_f32(sum);
}

size_t filter_mono_sse2(const FilterJob& job, Cursor& cursor) {
    return walk_positions(
        job, 1, cursor, split_positions_sse2,
        [](const OutputTaps* outputs, size_t count, float* out) { each_output(outputs, count, 1, out, mono_sse2); });
}

// Frames alternate left and right: each tap is laid beside itself to meet both.
void stereo_sse2(const float* c, const float* in, float* out) {
    __m128 first = _mm_setzero_ps();
    __m128 second = _mm_setzero_ps();
    for (size_t j = 0; j < taps; j += 4) {
        const __m128 four = _mm_loadu_ps(c + j);
        // Unpacking c0..c3 with itself gives c0 c0 c1 c1, which lines up with L0 R0 L1 R1. The
        // accumulators thus hold left, right, left, right partial sums.
        first = _mm_add_ps(first, _mm_mul_ps(_mm_unpacklo_ps(four, four), _mm_loadu_ps(in + 2 * j)));
        second = _mm_add_ps(second, _mm_mul_ps(_mm_unpackhi_ps(four, four), _mm_loadu_ps(in + 2 * j + 4)));
    }
    __m128 sum = _mm_add_ps(first, second);
    // Adds the upper pair onto the lower, leaving the left and right totals in lanes 0 and 1,
    // which are stored as one frame.
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    _mm_storel_pi(reinterpret_cast<__m64*>(out), sum);
}

size_t filter_stereo_sse2(const FilterJob& job, Cursor& cursor) {
    return walk_positions(
        job, 2, cursor, split_positions_sse2,
        [](const OutputTaps* outputs, size_t count, float* out) { each_output(outputs, count, 2, out, stereo_sse2); });
}
#endif

}  // namespace

std::vector<FilterRow> filter_bank(double step) {
    // Downsampling lowers the cutoff: 48 kHz to 44.1 kHz has a step of about 1.088 and a cutoff of
    // about 0.919.
    const double cutoff = step > 1.0 ? 1.0 / step : 1.0;
    constexpr double pi = std::numbers::pi;
    std::vector<FilterRow> bank(phases + 1);
    for (size_t p = 0; p <= phases; ++p) {
        auto& row = bank[p];
        double sum = 0.0;
        for (int k = -static_cast<int>(history); k <= static_cast<int>(lookahead); ++k) {
            // Row p holds taps k = -15..16 at x = k - p/256. Row 256 is row 0 moved by one frame,
            // so the last phase can be blended toward it.
            const double x = k - static_cast<double>(p) / phases;
            const double cx = cutoff * x;
            // At x = 0 the quotient would be 0/0, so the limit, cutoff, is used instead.
            const double s = std::abs(cx) < 1e-9 ? cutoff : std::sin(pi * cutoff * x) / (pi * cutoff * x) * cutoff;
            // Maps x from -16..16 onto 0..1 for the window. In row 0 the tap at k = 16 lands at w
            // = 1 and becomes zero.
            const double v = blackman((x / 16.0 + 1.0) / 2.0);
            row[static_cast<size_t>(k + static_cast<int>(history))] = static_cast<float>(s * v);
            sum += s * v;
        }
        // Divides by the double-precision sum so that each row has unit gain at DC.
        for (float& tap : row) tap = static_cast<float>(static_cast<double>(tap) / sum);
    }
    return bank;
}

size_t filter_scalar(const FilterJob& job, size_t channels, Cursor& cursor) {
    return walk_positions(
        job, channels, cursor, split_positions, [channels](const OutputTaps* outputs, size_t count, float* out) {
            each_output(outputs, count, channels, out, [channels](const float* c, const float* in, float* frame) {
                for (size_t ch = 0; ch < channels; ++ch) {
                    float acc = 0.0f;
                    // Tap j meets frame j's sample of channel ch, at j * channels + ch.
                    for (size_t j = 0; j < taps; ++j) acc += c[j] * in[j * channels + ch];
                    frame[ch] = acc;
                }
            });
        });
}

BlendedRows BlendedRows::for_rates(uint32_t input_rate, uint32_t output_rate) {
    BlendedRows blended;
    // For 48000 to 44100 the gcd is 300, giving a repeat of 147. The max(..., 1) keeps both rates
    // nonzero.
    const uint32_t common = std::gcd(std::max(input_rate, 1u), std::max(output_rate, 1u));
    const size_t repeat = std::max(output_rate, 1u) / common;
    // For example, an output of 44,101 Hz against 48 kHz repeats every 44,101 outputs. That yields
    // no rows, so period() is 0 and the resampler passes null.
    if (repeat > max_period) return blended;
    // Rounds up to a multiple of the repeat that is at least 32: a repeat of 1 gives 32, and a
    // repeat of 147 stays 147.
    const size_t period = repeat * ((batch_outputs + repeat - 1) / repeat);
    blended.keys.resize(period);
    blended.rows.resize(period);
    return blended;
}

Kernels make_kernels(cpu::Level level) {
    Kernels table{.mono = filter_mono_scalar, .stereo = filter_stereo_scalar};
#ifdef __SSE2__
    // Each later check overrides the earlier one, so the highest level that is both compiled and
    // supported wins.
    if (level >= cpu::Level::Sse2) table = {.mono = filter_mono_sse2, .stereo = filter_stereo_sse2};
#endif
#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
    if (level >= cpu::Level::Avx2) table = {.mono = filter_mono_avx2, .stereo = filter_stereo_avx2};
#endif
    (void)level;
    return table;
}

const Kernels& kernels() {
    // Filled on first call and kept afterwards; C++ initialises a function-local static only once,
    // even across threads.
    static const Kernels table = make_kernels(cpu::level());
    return table;
}

}  // namespace slx::resample

/*
 * Scalar HEVC motion compensation: interpolation turns reference samples into 14-bit intermediate
 * samples, and the put routines turn those into picture samples. Each interpolate entry point
 * picks a template by tap count, which takes one of four paths depending on which fractions are
 * zero. It writes width × height values packed with row stride width, each less
 * intermediate_offset. The put routines read such packed buffers, add the offset back through
 * value(), then round, shift and clip into a plane with its own stride; average_scalar instead
 * combines two blocks of finished samples.
 */
#include "hevc/decoder/inter_kernels.hpp"

#include <algorithm>

namespace slx::hevc {
namespace {

// Sums Taps products, with tap 0 at p[-3 * step] for 8 taps and at p[-step] for 4. step is 1 along
// a row or the row stride down a column. It serves uint16_t picture samples and int32_t first-pass
// rows alike.
template <int Taps, class Sample>
inline int32_t apply(const int8_t* filter, const Sample* p, ptrdiff_t step) {
    int32_t sum = 0;
    for (int i = 0; i < Taps; ++i) sum += filter[i] * int32_t{p[(i - (Taps / 2 - 1)) * step]};
    return sum;
}

inline int16_t stored(int32_t value) { return static_cast<int16_t>(value - intermediate_offset); }

// H.265 8.5.3.3.3: one pass when a fraction is 0, else rows then columns.
template <int Taps>
void interpolate(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height, const int8_t* fx,
                 const int8_t* fy, bool x_frac, bool y_frac, unsigned bit_depth) {
    // 8 bits give 0, 10 give 2, 12 and more give 4; bit_depth is taken to be at least 8, as the
    // unsigned difference would wrap below it.
    const unsigned shift1 = std::min(4u, bit_depth - 8);
    // Whole-sample positions are raised to 14 bits: an 8-bit sample 100 becomes 6400, stored as
    // 6400 − 8192 = −1792.
    const unsigned shift3 = 14 - bit_depth;
    if (!x_frac && !y_frac) {
        for (unsigned y = 0; y < height; ++y, src += stride, out += width)
            for (unsigned x = 0; x < width; ++x) out[x] = stored(int32_t{src[x]} << shift3);
        return;
    }
    if (!y_frac) {
        for (unsigned y = 0; y < height; ++y, src += stride, out += width)
            for (unsigned x = 0; x < width; ++x) out[x] = stored(apply<Taps>(fx, src + x, 1) >> shift1);
        return;
    }
    if (!x_frac) {
        for (unsigned y = 0; y < height; ++y, src += stride, out += width)
            for (unsigned x = 0; x < width; ++x) out[x] = stored(apply<Taps>(fy, src + x, stride) >> shift1);
        return;
    }
    // The horizontal pass covers Taps − 1 extra rows, starting before rows above the block, so
    // each output row has Taps filtered rows beneath it. Those rows stay in int32_t without the
    // offset. The buffer holds at most 64 + Taps − 1 rows of 64, so width and height must not pass
    // max_pred_width.
    constexpr int before = Taps / 2 - 1;
    int32_t rows[(max_pred_width + Taps - 1) * max_pred_width];
    const unsigned row_count = height + Taps - 1;
    const uint16_t* row_src = src - before * stride;
    for (unsigned y = 0; y < row_count; ++y, row_src += stride)
        for (unsigned x = 0; x < width; ++x) rows[y * width + x] = apply<Taps>(fx, row_src + x, 1) >> shift1;
    // Buffer row before lines up with output row 0, so stepping by width the taps reach buffer
    // rows 0 to Taps − 1 relative to it.
    const int32_t* column = rows + before * width;
    for (unsigned y = 0; y < height; ++y, out += width, column += width)
        for (unsigned x = 0; x < width; ++x)
            out[x] = stored(apply<Taps>(fy, column + x, static_cast<ptrdiff_t>(width)) >> 6);
}

inline uint16_t clip(int32_t value, int32_t max) { return static_cast<uint16_t>(std::clamp(value, 0, max)); }

// An intermediate sample as the standard has it.
inline int32_t value(int16_t sample) { return sample + intermediate_offset; }

}  // namespace

void interpolate_luma_scalar(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                             unsigned x_frac, unsigned y_frac, unsigned bit_depth) {
    interpolate<8>(out, src, stride, width, height, luma_taps[x_frac], luma_taps[y_frac], x_frac, y_frac, bit_depth);
}

void interpolate_chroma_scalar(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                               unsigned x_frac, unsigned y_frac, unsigned bit_depth) {
    interpolate<4>(out, src, stride, width, height, chroma_taps[x_frac], chroma_taps[y_frac], x_frac, y_frac,
                   bit_depth);
}

// Rounds to nearest: at 8 bits the shift is 6, so the intermediate 6431 gives (6431 + 32) >> 6 =
// 100 and 6432 gives 101; out-of-range results are clipped.
void put_uni_scalar(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                    unsigned bit_depth) {
    const unsigned shift = 14 - bit_depth;
    const int32_t round = 1 << (shift - 1);
    const int32_t max = (1 << bit_depth) - 1;
    for (unsigned y = 0; y < height; ++y, samples += stride, in += width)
        for (unsigned x = 0; x < width; ++x) samples[x] = clip((value(in[x]) + round) >> shift, max);
}

// Sums both predictions before one shift of 15 − bit_depth, which averages them with rounding: at
// 8 bits the shift is 7 and the rounding 64.
void put_bi_scalar(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                   unsigned height, unsigned bit_depth) {
    const unsigned shift = 15 - bit_depth;
    const int32_t round = 1 << (shift - 1);
    const int32_t max = (1 << bit_depth) - 1;
    for (unsigned y = 0; y < height; ++y, samples += stride, in0 += width, in1 += width)
        for (unsigned x = 0; x < width; ++x) samples[x] = clip((value(in0[x]) + value(in1[x]) + round) >> shift, max);
}

void average_scalar(uint16_t* samples, ptrdiff_t stride, const uint16_t* a, ptrdiff_t a_stride, const uint16_t* b,
                    ptrdiff_t b_stride, unsigned width, unsigned height) {
    for (unsigned y = 0; y < height; ++y, samples += stride, a += a_stride, b += b_stride)
        for (unsigned x = 0; x < width; ++x) samples[x] = static_cast<uint16_t>((a[x] + b[x] + 1) >> 1);
}

void put_weighted_uni_scalar(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                             unsigned bit_depth, unsigned log2_wd, int32_t weight, int32_t offset) {
    const int32_t max = (1 << bit_depth) - 1;
    // A shift of 0 leaves nothing to round; the offset comes after the shift, in sample units.
    const int32_t round = log2_wd >= 1 ? 1 << (log2_wd - 1) : 0;
    for (unsigned y = 0; y < height; ++y, samples += stride, in += width)
        for (unsigned x = 0; x < width; ++x)
            samples[x] = clip(((value(in[x]) * weight + round) >> log2_wd) + offset, max);
}

void put_weighted_bi_scalar(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                            unsigned height, unsigned bit_depth, unsigned log2_wd, int32_t weight0, int32_t weight1,
                            int32_t offset0, int32_t offset1) {
    const int32_t max = (1 << bit_depth) - 1;
    // Both offsets enter scaled by 1 << log2_wd before the shift by log2_wd + 1, so the weighted
    // sum is halved together with offset0 + offset1 + 1.
    const int32_t round = (offset0 + offset1 + 1) * (1 << log2_wd);
    for (unsigned y = 0; y < height; ++y, samples += stride, in0 += width, in1 += width)
        for (unsigned x = 0; x < width; ++x)
            samples[x] = clip((value(in0[x]) * weight0 + value(in1[x]) * weight1 + round) >> (log2_wd + 1), max);
}

}  // namespace slx::hevc

#pragma once

// The hot loops of reconstruction, one table for the whole decoder. Each
// entry has a scalar form; the table is filled once from the CPU's features.

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.hpp"

namespace slx::hevc {

struct HevcKernels {
    // Inverse DCT of a block of 4 << index samples a side whose nonzero
    // coefficients lie in columns 0..max_x and rows 0..max_y (row-major,
    // the block's width as stride); writes the residual.
    void (*inverse_dct[4])(const int32_t* coefficients, int32_t* residual, uint32_t max_x, uint32_t max_y,
                           unsigned bit_depth);
    // The 4x4 inverse DST of intra luma blocks.
    void (*inverse_dst_4x4)(const int32_t* coefficients, int32_t* residual, unsigned bit_depth);
    // Adds a size x size residual to the samples, clipped to the bit depth.
    void (*add_residual)(uint16_t* samples, size_t stride, const int32_t* residual, unsigned size, unsigned bit_depth);
    // Adds one value to a size x size block, clipped to the bit depth: the
    // residual of a block whose only coefficient is DC.
    void (*add_residual_dc)(uint16_t* samples, size_t stride, int32_t value, unsigned size, unsigned bit_depth);
    // Planar prediction from top[0..size] and left[0..size].
    void (*predict_planar)(uint16_t* samples, size_t stride, const uint16_t* top, const uint16_t* left,
                           unsigned log2_size);
    // Angular prediction along ref (valid from ref[-size] to ref[2 * size]);
    // transposed for the horizontal modes.
    void (*predict_angular)(uint16_t* samples, size_t stride, const uint16_t* ref, unsigned size, int angle,
                            bool transposed);
    // DC prediction from the references around corner: top[x] = corner[1 + x],
    // left[y] = corner[-1 - y]; with edge_filters the first row and column
    // are blended with their references.
    void (*predict_dc)(uint16_t* samples, size_t stride, const uint16_t* corner, unsigned log2_size, bool edge_filters);
    // The [1 2 1] smoothing of a line of count (at least 2) references; the
    // two ends are copied.
    void (*smooth_references)(uint16_t* out, const uint16_t* in, unsigned count);
    // Interpolates a width x height block (width up to 64) at eighth-sample
    // fractions into 14-bit intermediate samples, row by row, each kept less
    // intermediate_offset so that it fits 16 bits; src is the block's integer
    // position, the filter's footprint readable around it. Luma takes
    // quarter fractions with the 8-tap filter, chroma eighths with the 4-tap
    // one.
    void (*interpolate_luma)(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                             unsigned x_frac, unsigned y_frac, unsigned bit_depth);
    void (*interpolate_chroma)(int16_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                               unsigned x_frac, unsigned y_frac, unsigned bit_depth);
    // Rounds one list's intermediate samples into the plane.
    void (*put_uni)(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                    unsigned bit_depth);
    // Averages two lists' intermediate samples into the plane.
    void (*put_bi)(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                   unsigned height, unsigned bit_depth);
    // The rounded average of two blocks of samples: bi-prediction at whole
    // samples without weights.
    void (*average)(uint16_t* samples, ptrdiff_t stride, const uint16_t* a, ptrdiff_t a_stride, const uint16_t* b,
                    ptrdiff_t b_stride, unsigned width, unsigned height);
    // Explicit weights: log2_wd is the denominator plus 14 - bit depth,
    // offsets are scaled to the bit depth.
    void (*put_weighted_uni)(uint16_t* samples, ptrdiff_t stride, const int16_t* in, unsigned width, unsigned height,
                             unsigned bit_depth, unsigned log2_wd, int32_t weight, int32_t offset);
    void (*put_weighted_bi)(uint16_t* samples, ptrdiff_t stride, const int16_t* in0, const int16_t* in1, unsigned width,
                            unsigned height, unsigned bit_depth, unsigned log2_wd, int32_t weight0, int32_t weight1,
                            int32_t offset0, int32_t offset1);
    // Deblocks one edge segment of four lines (luma) or of four lines at bS 2
    // (chroma); q0 is the first line's sample on the edge's Q side, step
    // crosses the edge and pitch moves along it. A kept side is left as it was.
    void (*deblock_luma)(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int beta, int tc, bool keep_p, bool keep_q,
                         unsigned bit_depth);
    void (*deblock_chroma)(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int tc, bool keep_p, bool keep_q,
                           unsigned bit_depth);
    // Band offset of a block: each sample plus table[sample >> (bit_depth - 5)].
    void (*sao_band)(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                     unsigned height, const int16_t* table, unsigned bit_depth);
    // Edge offset of a block whose neighbours src[+-neighbour] are all usable:
    // each sample plus offsets[2 + Sign(s - n0) + Sign(s - n1)].
    void (*sao_edge)(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                     unsigned height, ptrdiff_t neighbour, const int16_t* offsets, unsigned bit_depth);
    // Context variables ((pStateIdx << 1) | valMps) from count initialisation
    // values at a qp of 0..51.
    void (*init_contexts)(uint8_t* contexts, const uint8_t* init_values, unsigned count, int qp);
    // A row of 8-bit samples as bytes, for output.
    void (*narrow_row)(uint8_t* dst, const uint16_t* src, size_t width);
};

// The table for this processor, filled on first use.
const HevcKernels& hevc_kernels();

// The table of one level: the widest form of each entry that level has.
HevcKernels make_hevc_kernels(cpu::Level level);

}  // namespace slx::hevc

#pragma once

// The hot loops of reconstruction, one table for the whole decoder. Each
// entry has a scalar form; the table is filled once from the CPU's features.

#include <cstddef>
#include <cstdint>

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
    // Planar prediction from top[0..size] and left[0..size].
    void (*predict_planar)(uint16_t* samples, size_t stride, const uint16_t* top, const uint16_t* left,
                           unsigned log2_size);
    // Angular prediction along ref (valid from ref[-size] to ref[2 * size]);
    // transposed for the horizontal modes.
    void (*predict_angular)(uint16_t* samples, size_t stride, const uint16_t* ref, unsigned size, int angle,
                            bool transposed);
};

// The table for this CPU.
const HevcKernels& hevc_kernels();
// The scalar forms, always built.
const HevcKernels& hevc_scalar_kernels();

}  // namespace slx::hevc

#pragma once

// The scalar forms of the motion compensation kernels of the kernel table.

#include <cstddef>
#include <cstdint>

namespace slx::hevc {

void interpolate_luma_scalar(int32_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                             unsigned x_frac, unsigned y_frac, unsigned bit_depth);
void interpolate_chroma_scalar(int32_t* out, const uint16_t* src, ptrdiff_t stride, unsigned width, unsigned height,
                               unsigned x_frac, unsigned y_frac, unsigned bit_depth);
void put_uni_scalar(uint16_t* samples, ptrdiff_t stride, const int32_t* in, unsigned width, unsigned height,
                    unsigned bit_depth);
void put_bi_scalar(uint16_t* samples, ptrdiff_t stride, const int32_t* in0, const int32_t* in1, unsigned width,
                   unsigned height, unsigned bit_depth);
void put_weighted_uni_scalar(uint16_t* samples, ptrdiff_t stride, const int32_t* in, unsigned width, unsigned height,
                             unsigned bit_depth, unsigned log2_wd, int32_t weight, int32_t offset);
void put_weighted_bi_scalar(uint16_t* samples, ptrdiff_t stride, const int32_t* in0, const int32_t* in1, unsigned width,
                            unsigned height, unsigned bit_depth, unsigned log2_wd, int32_t weight0, int32_t weight1,
                            int32_t offset0, int32_t offset1);

}  // namespace slx::hevc

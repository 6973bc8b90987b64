#pragma once

// The scalar forms of the in-loop filter kernels of the kernel table.

#include <cstddef>
#include <cstdint>

namespace slx::hevc {

void deblock_luma_scalar(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int beta, int tc, bool keep_p, bool keep_q,
                         unsigned bit_depth);
void deblock_chroma_scalar(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int tc, bool keep_p, bool keep_q,
                           unsigned bit_depth);
void sao_band_scalar(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                     unsigned height, const int16_t* table, unsigned bit_depth);
void sao_edge_scalar(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                     unsigned height, ptrdiff_t neighbour, const int16_t* offsets, unsigned bit_depth);

}  // namespace slx::hevc

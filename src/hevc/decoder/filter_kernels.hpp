#pragma once

// The forms of the kernel table's in-loop filter entries.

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

#ifdef __SSE2__
// 8 samples at a time, the columns beyond a multiple of 8 by the scalar forms.
void sao_band_sse2(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                   unsigned height, const int16_t* table, unsigned bit_depth);
void sao_edge_sse2(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                   unsigned height, ptrdiff_t neighbour, const int16_t* offsets, unsigned bit_depth);
#endif

}  // namespace slx::hevc

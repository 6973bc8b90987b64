#pragma once

// The forms of the kernel table's in-loop filter entries.

#include <cstddef>
#include <cstdint>

namespace slx::hevc {

// What a luma edge segment's lines 0 and 3 decide for all four: no filter,
// the normal one (with the second sample of each smooth side) or the strong one.
struct LumaEdge {
    enum class Filter : uint8_t { None, Normal, Strong };
    Filter filter = Filter::None;
    bool second_p = false;
    bool second_q = false;
};
LumaEdge decide_luma_edge(const uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int beta, int tc);

void deblock_luma_scalar(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int beta, int tc, bool keep_p, bool keep_q,
                         unsigned bit_depth);
void deblock_chroma_scalar(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int tc, bool keep_p, bool keep_q,
                           unsigned bit_depth);
void sao_band_scalar(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                     unsigned height, const int16_t* table, unsigned bit_depth);
void sao_edge_scalar(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                     unsigned height, ptrdiff_t neighbour, const int16_t* offsets, unsigned bit_depth);

#ifdef __SSE2__
// The four lines of a segment at once; an edge neither across rows nor
// across columns by the scalar forms.
void deblock_luma_sse2(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int beta, int tc, bool keep_p, bool keep_q,
                       unsigned bit_depth);
void deblock_chroma_sse2(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int tc, bool keep_p, bool keep_q,
                         unsigned bit_depth);
// 8 samples at a time, the columns beyond a multiple of 8 by the scalar forms.
void sao_band_sse2(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                   unsigned height, const int16_t* table, unsigned bit_depth);
void sao_edge_sse2(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                   unsigned height, ptrdiff_t neighbour, const int16_t* offsets, unsigned bit_depth);
#endif

}  // namespace slx::hevc

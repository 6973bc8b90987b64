#pragma once

// Scaling of parsed residual levels into the slice context's coefficient
// scratch, shared by both entropy decoders.

#include <cstdint>

#include "h264/decoder/records.hpp"
#include "h264/error.hpp"

namespace slx::h264::residual {

// Luma 4x4 block position (raster) i of 8x8 quadrant q.
int quadrant_block(int q, int i);
// Scales the levels of a 4x4 block given by scan index (first is 1 for AC
// blocks) and books the block when any is non-zero.
void store_4x4(SliceContext& ctx, const int32_t* levels, int count, int first, const int32_t* ls, int qp,
               unsigned block);
// The Intra_16x16 DC levels by scan index.
void store_luma_dc(SliceContext& ctx, const int32_t* levels, int qp, int32_t ls0);
// The chroma DC levels of component c (0 Cb, 1 Cr).
void store_chroma_dc(SliceContext& ctx, int c, const int32_t* levels, int qpc, int32_t ls0);
// An 8x8 block of quadrant q whose level k (scan order) is at levels[k].
void store_8x8(SliceContext& ctx, int q, const int32_t* levels, const int32_t* ls8, int qp);
// QP'c of both chroma components for the luma QP.
void chroma_qps(const SliceContext& ctx, int qp, int out[2]);

// How an entropy decoder reads the blocks of residual().
class ResidualReader {
public:
    virtual ~ResidualReader() = default;
    // A block of ctxBlockCat 0..4 (index as the CABAC block index) into levels
    // by coefficient index; returns the number of non-zero levels.
    virtual H264Result<int> block(int category, int index, int max_num_coeff, int32_t* levels) = 0;
    // The 64 levels of 8x8 quadrant q by scan index; books the counts of its 4x4 blocks.
    virtual H264Result<void> block_8x8(int q, int32_t* levels) = 0;
};

// residual() of the current macroblock: reads, scales and books every coded block.
H264Result<void> decode(SliceContext& ctx, ResidualReader& reader, bool intra, uint8_t cbp, bool transform_8x8,
                        bool intra_16x16);

}  // namespace slx::h264::residual

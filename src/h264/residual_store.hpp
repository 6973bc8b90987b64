#pragma once

// Scaling of parsed residual levels into the slice context's coefficient
// scratch, shared by both entropy decoders.

#include <cstdint>

#include "h264/error.hpp"
#include "h264/records.hpp"

namespace slx::h264::residual {

// The coded levels of one block: their coefficient indices in ascending
// order (counted from the block's first coefficient, so AC blocks start at
// scan position 1) and their non-zero values.
struct BlockLevels {
    int count = 0;
    uint8_t index[64];
    int32_t level[64];
};
// The non-zero entries of n dense levels.
void gather_levels(const int32_t* dense, int n, BlockLevels& out);

// Luma 4x4 block position (raster) i of 8x8 quadrant q.
int quadrant_block(int q, int i);
// Scales the levels of a 4x4 block whose scan starts at `first` (1 for AC
// blocks) and books the block when any is coded.
void store_4x4(SliceContext& ctx, const BlockLevels& levels, int first, const int32_t* ls, int qp, unsigned block);
// The Intra_16x16 DC levels.
void store_luma_dc(SliceContext& ctx, const BlockLevels& levels, int qp, int32_t ls0);
// The chroma DC levels of component c (0 Cb, 1 Cr).
void store_chroma_dc(SliceContext& ctx, int c, const BlockLevels& levels, int qpc, int32_t ls0);
// An 8x8 block of quadrant q.
void store_8x8(SliceContext& ctx, int q, const BlockLevels& levels, const int32_t* ls8, int qp);
// QP'c of both chroma components for the luma QP.
void chroma_qps(const SliceContext& ctx, int qp, int out[2]);

// How an entropy decoder reads the blocks of residual().
class ResidualReader {
public:
    virtual ~ResidualReader() = default;
    // A block of ctxBlockCat 0..4 (index as the CABAC block index).
    virtual H264Result<void> block(int category, int index, int max_num_coeff, BlockLevels& levels) = 0;
    // The 64 levels of 8x8 quadrant q; books the counts of its 4x4 blocks.
    virtual H264Result<void> block_8x8(int q, BlockLevels& levels) = 0;
};

// residual() of the current macroblock: reads, scales and books every coded block.
H264Result<void> decode(SliceContext& ctx, ResidualReader& reader, bool intra, uint8_t cbp, bool transform_8x8,
                        bool intra_16x16);

}  // namespace slx::h264::residual

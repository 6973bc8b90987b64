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

// How the levels of a 4x4 block become coefficients: the scan from the
// block's first coefficient on, LevelScale by raster position, and the QP.
struct Scaling4x4 {
    const uint8_t* scan;
    const int32_t* ls;
    int qp_per_6;

    Scaling4x4(int first, const int32_t* level_scale, int qp);
    // level · LevelScale scaled by 2^(qp / 6 - 4), rounded where that is a
    // right shift, and saturated to 16 bits: shifted left by qp / 6 first,
    // one rounded right shift by 4 serves every QP (the rounding constant
    // lands on zero bits when the net shift is to the left).
    int32_t operator()(int32_t level, int pos) const {
        const int64_t v = ((int64_t{level} * ls[pos] * (int64_t{1} << qp_per_6)) + 8) >> 4;
        return static_cast<int32_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
};

// Luma 4x4 block position (raster) i of 8x8 quadrant q.
int quadrant_block(int q, int i);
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
    // A 4x4 block of ctxBlockCat 1, 2 or 4 scaled into dst, whose 16
    // coefficients are zero; returns the count of its levels.
    virtual H264Result<int> block_4x4(int category, int index, int max_num_coeff, const Scaling4x4& scaling,
                                      int32_t* dst);
    // The 64 levels of 8x8 quadrant q; books the counts of its 4x4 blocks.
    virtual H264Result<void> block_8x8(int q, BlockLevels& levels) = 0;
};

// residual() of the current macroblock: reads, scales and books every coded block.
H264Result<void> decode(SliceContext& ctx, ResidualReader& reader, bool intra, uint8_t cbp, bool transform_8x8,
                        bool intra_16x16);

}  // namespace slx::h264::residual

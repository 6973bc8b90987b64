#pragma once

// Scaling of parsed residual levels into the slice context's coefficient
// scratch, shared by both entropy decoders.

#include <cstdint>

#include "h264/error.hpp"
#include "h264/records.hpp"
#include "h264/try_read.hpp"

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

// A luma 4x4 block p (an Intra_16x16 AC block or a whole 4x4 block).
template <class Reader>
H264Result<void> luma_4x4(SliceContext& ctx, Reader& reader, int category, int p, const int32_t* ls, int qp) {
    const bool ac = category == 1;
    const Scaling4x4 scaling(ac ? 1 : 0, ls, qp);
    TRY_READ(count, reader.block_4x4(category, p, ac ? 15 : 16, scaling, ctx.scratch.data() + 16 * p));
    MbInfo& mb = ctx.current();
    mb.total_coeff[p] = static_cast<uint8_t>(count);
    if (count == 0) return {};
    mb.nonzero_luma |= static_cast<uint16_t>(1u << p);
    ctx.coded_mask |= 1u << p;
    return {};
}

// residual() of the current macroblock: reads, scales and books every coded
// block. Over the reader's own (final) type, so that its block reads are
// direct calls, one per block.
template <class Reader>
H264Result<void> decode(SliceContext& ctx, Reader& reader, bool intra, uint8_t cbp, bool transform_8x8,
                        bool intra_16x16) {
    MbInfo& mb = ctx.current();
    const LevelScaleTables& ls = *ctx.level_scale;
    const int qp = ctx.qp;
    const size_t matrix = intra ? 0 : 3;
    const int32_t* luma_ls = ls.scale4x4[matrix][qp % 6];
    BlockLevels levels;

    if (intra_16x16) {
        if (auto r = reader.block(0, 0, 16, levels); !r) return r;
        if (levels.count > 0) store_luma_dc(ctx, levels, qp, luma_ls[0]);
        if ((cbp & 15) != 0)
            for (int q = 0; q < 4; ++q)
                for (int i = 0; i < 4; ++i)
                    if (auto r = luma_4x4(ctx, reader, 1, quadrant_block(q, i), luma_ls, qp); !r) return r;
    } else {
        for (int q = 0; q < 4; ++q) {
            if (!(cbp & (1 << q))) continue;
            if (transform_8x8) {
                if (auto r = reader.block_8x8(q, levels); !r) return r;
                store_8x8(ctx, q, levels, ls.scale8x8[intra ? 0 : 1][qp % 6], qp);
                continue;
            }
            for (int i = 0; i < 4; ++i)
                if (auto r = luma_4x4(ctx, reader, 2, quadrant_block(q, i), luma_ls, qp); !r) return r;
        }
    }

    const int chroma = cbp >> 4;
    if (chroma == 0) return {};
    int qpc[2];
    chroma_qps(ctx, qp, qpc);
    for (int c = 0; c < 2; ++c) {
        if (auto r = reader.block(3, c, 4, levels); !r) return r;
        if (levels.count > 0) store_chroma_dc(ctx, c, levels, qpc[c], ls.scale4x4[matrix + 1 + c][qpc[c] % 6][0]);
    }
    if (chroma < 2) return {};
    for (int c = 0; c < 2; ++c) {
        const int32_t* c_ls = ls.scale4x4[matrix + 1 + c][qpc[c] % 6];
        const Scaling4x4 scaling(1, c_ls, qpc[c]);
        for (int k = 0; k < 4; ++k) {
            const unsigned block = (c == 0 ? cb_bit : cr_bit) + static_cast<unsigned>(k);
            TRY_READ(count, reader.block_4x4(4, 4 * c + k, 15, scaling, ctx.scratch.data() + 16 * block));
            mb.total_coeff[block] = static_cast<uint8_t>(count);
            if (count > 0) ctx.coded_mask |= 1u << block;
        }
    }
    return {};
}

}  // namespace slx::h264::residual

/*
 * Scales parsed residual levels into the slice context's scratch and marks the coded blocks. A
 * block read yields sparse levels in ascending index order. block_4x4 scatters them through the
 * zigzag scan to raster positions, while the DC and 8x8 stores apply their own transforms and
 * shifts. Each non-zero block sets its bit in ctx.coded_mask.
 */
#include "h264/residual_store.hpp"

#include <algorithm>

#include "h264/tables.hpp"
#include "h264/transform.hpp"
#include "h264/try_read.hpp"

namespace slx::h264::residual {

namespace {

int32_t saturate16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

int32_t scale_8x8(int32_t c, int32_t ls, int qp) {
    const int64_t p = int64_t{c} * ls;
    if (qp >= 36) return saturate16(p * (int64_t{1} << (qp / 6 - 6)));
    // This scales by 2^(qp/6 - 6): from QP 36 on it shifts left, and below that it applies a
    // rounded right shift. For example, QP 30 gives (p + 1) >> 1.
    return saturate16((p + (int64_t{1} << (5 - qp / 6))) >> (6 - qp / 6));
}

}  // namespace

void gather_levels(const int32_t* dense, int n, BlockLevels& out) {
    out.count = 0;
    for (int k = 0; k < n; ++k) {
        if (dense[k] == 0) continue;
        out.index[out.count] = static_cast<uint8_t>(k);
        out.level[out.count++] = dense[k];
    }
}

// Gives the raster 4x4 index of block i within quadrant q. For example, q 3, i 2 gives 2 + 8 + 0 +
// 4 = 14.
int quadrant_block(int q, int i) { return 2 * (q % 2) + 8 * (q / 2) + (i % 2) + 4 * (i / 2); }

Scaling4x4::Scaling4x4(int first, const int32_t* level_scale, int qp)
    : scan(tables::zigzag_4x4 + first), ls(level_scale), qp_per_6(qp / 6) {}

H264Result<int> ResidualReader::block_4x4(int category, int index, int max_num_coeff, const Scaling4x4& scaling,
                                          int32_t* dst) {
    BlockLevels levels;
    if (auto r = block(category, index, max_num_coeff, levels); !r) return fail(r.error());
    for (int k = 0; k < levels.count; ++k) {
        const int pos = scaling.scan[levels.index[k]];
        // The scan from the first coefficient turns a level's index into its raster position, so
        // AC index 0 lands on zigzag position 1.
        dst[pos] = scaling(levels.level[k], pos);
    }
    return levels.count;
}

void store_luma_dc(SliceContext& ctx, const BlockLevels& levels, int qp, int32_t ls0) {
    ctx.current().dc_coded |= 1;
    int32_t dc[16] = {};
    for (int k = 0; k < levels.count; ++k) dc[tables::zigzag_4x4[levels.index[k]]] = levels.level[k];
    transform::hadamard_luma_dc(dc, qp, ls0);
    for (unsigned i = 0; i < 16; ++i) {
        if (dc[i] == 0) continue;
        // Each non-zero DC goes into coefficient 0 of 4x4 block i's 16 scratch values. AC blocks
        // start at scan position 1 and so never overwrite it.
        ctx.scratch[16 * i] = dc[i];
        ctx.coded_mask |= 1u << i;
    }
}

void store_chroma_dc(SliceContext& ctx, int c, const BlockLevels& levels, int qpc, int32_t ls0) {
    ctx.current().dc_coded |= static_cast<uint8_t>(2 << c);
    int64_t v[4] = {};
    for (int k = 0; k < levels.count; ++k) v[levels.index[k]] = levels.level[k];
    // This is a 2x2 Hadamard transform. For example, a single level 1 at index 0 gives 1 in all
    // four blocks.
    const int64_t f[4] = {v[0] + v[1] + v[2] + v[3], v[0] - v[1] + v[2] - v[3], v[0] + v[1] - v[2] - v[3],
                          v[0] - v[1] - v[2] + v[3]};
    for (unsigned k = 0; k < 4; ++k) {
        const int32_t scaled = saturate16((f[k] * ls0 * (int64_t{1} << (qpc / 6))) >> 5);
        if (scaled == 0) continue;
        const unsigned block = (c == 0 ? cb_bit : cr_bit) + k;
        ctx.scratch[16 * block] = scaled;
        ctx.coded_mask |= 1u << block;
    }
}

void store_8x8(SliceContext& ctx, int q, const BlockLevels& levels, const int32_t* ls8, int qp) {
    if (levels.count == 0) return;
    int32_t* dst = ctx.scratch.data() + 64 * q;
    for (int k = 0; k < levels.count; ++k) {
        const int pos = tables::zigzag_8x8[levels.index[k]];
        dst[pos] = scale_8x8(levels.level[k], ls8[pos], qp);
    }
    MbInfo& mb = ctx.current();
    // Every 4x4 block of the quadrant counts as non-zero, even those whose coefficients are all
    // zero.
    for (int i = 0; i < 4; ++i) mb.nonzero_luma |= static_cast<uint16_t>(1u << quadrant_block(q, i));
    ctx.coded_mask |= 1u << (luma_8x8_bit + static_cast<unsigned>(q));
}

void chroma_qps(const SliceContext& ctx, int qp, int out[2]) {
    out[0] = tables::chroma_qp(std::clamp(qp + ctx.pps->chroma_qp_index_offset, 0, 51));
    out[1] = tables::chroma_qp(std::clamp(qp + ctx.pps->second_chroma_qp_index_offset, 0, 51));
}

}  // namespace slx::h264::residual

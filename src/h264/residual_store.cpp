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

int quadrant_block(int q, int i) { return 2 * (q % 2) + 8 * (q / 2) + (i % 2) + 4 * (i / 2); }

Scaling4x4::Scaling4x4(int first, const int32_t* level_scale, int qp)
    : scan(tables::zigzag_4x4 + first), ls(level_scale), qp_per_6(qp / 6) {}

H264Result<int> ResidualReader::block_4x4(int category, int index, int max_num_coeff, const Scaling4x4& scaling,
                                          int32_t* dst) {
    BlockLevels levels;
    if (auto r = block(category, index, max_num_coeff, levels); !r) return fail(r.error());
    for (int k = 0; k < levels.count; ++k) {
        const int pos = scaling.scan[levels.index[k]];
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
        ctx.scratch[16 * i] = dc[i];
        ctx.coded_mask |= 1u << i;
    }
}

void store_chroma_dc(SliceContext& ctx, int c, const BlockLevels& levels, int qpc, int32_t ls0) {
    ctx.current().dc_coded |= static_cast<uint8_t>(2 << c);
    int64_t v[4] = {};
    for (int k = 0; k < levels.count; ++k) v[levels.index[k]] = levels.level[k];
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
    for (int i = 0; i < 4; ++i) mb.nonzero_luma |= static_cast<uint16_t>(1u << quadrant_block(q, i));
    ctx.coded_mask |= 1u << (luma_8x8_bit + static_cast<unsigned>(q));
}

void chroma_qps(const SliceContext& ctx, int qp, int out[2]) {
    out[0] = tables::chroma_qp(std::clamp(qp + ctx.pps->chroma_qp_index_offset, 0, 51));
    out[1] = tables::chroma_qp(std::clamp(qp + ctx.pps->second_chroma_qp_index_offset, 0, 51));
}

namespace {

// A luma 4x4 block p (an Intra_16x16 AC block or a whole 4x4 block).
H264Result<void> luma_4x4(SliceContext& ctx, ResidualReader& reader, int category, int p, const int32_t* ls, int qp) {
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

}  // namespace

H264Result<void> decode(SliceContext& ctx, ResidualReader& reader, bool intra, uint8_t cbp, bool transform_8x8,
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

/*
 * Decodes one coding block's transform quadtree. decode_transform_tree reads or infers each split
 * flag and the two chroma coded-block flags, top-down, and recurses into four quadrants. Each leaf
 * goes to decode_transform_unit, which reads the luma flag and at most one QP delta, then predicts
 * and reconstructs luma and both chroma blocks through decode_block. Chroma uses half the luma
 * coordinates and size, and a 4x4 luma leaf has no chroma of its own. Every bin comes from the
 * CABAC engine and contexts shared in ctx, so the reads must happen in exactly this order.
 */
#include "hevc/cabac/contexts.hpp"
#include "hevc/decoder/ctu.hpp"
#include "hevc/decoder/residual.hpp"

namespace slx::hevc::hevc_ctu {
namespace {

// scanIdx of H.265 7.4.9.11 for an intra block.
unsigned scan_index(bool intra, unsigned log2_size, int c_idx, unsigned mode) {
    if (!intra) return 0;
    // Only 4x4 blocks and 8x8 luma get a mode-dependent scan. An 8x8 chroma block, for example,
    // always gets 0.
    if (log2_size != 2 && !(log2_size == 3 && c_idx == 0)) return 0;
    // Modes 6..14 give scan 2 and modes 22..30 give scan 1, so mode 10 gives 2 and mode 26 gives
    // 1.
    if (mode >= 6 && mode <= 14) return 2;
    if (mode >= 22 && mode <= 30) return 1;
    return 0;
}

MediaResult<void> decode_cu_qp_delta(CtuContext& ctx) {
    unsigned prefix = 0;
    // The prefix is truncated unary with at most 5 bins. The first bin uses one context and every
    // later bin shares the next one.
    while (prefix < 5 &&
           hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::cu_qp_delta_abs + (prefix == 0 ? 0 : 1)]))
        ++prefix;
    uint64_t value = prefix;
    if (prefix == 5) {
        unsigned k = 0;
        while (hevc_cabac::decode_bypass(ctx.engine)) {
            if (++k == 31) return fail_invalid("cu_qp_delta_abs too large");
        }
        // A prefix of 5 adds a 0th-order Exp-Golomb suffix: k counts the leading 1 bypass bins,
        // then k bits follow. Bins 1,1,0 and then bits 11 give 5 + 3 + 3 = 11. A run reaching 31
        // fails.
        value += ((uint64_t{1} << k) - 1) + hevc_cabac::decode_bypass_bits(ctx.engine, k);
    }
    const int64_t qp_bd_offset = 6 * (int64_t{ctx.bit_depth} - 8);
    int64_t delta = static_cast<int64_t>(value);
    if (value != 0 && hevc_cabac::decode_bypass(ctx.engine)) delta = -delta;
    // At bit depth 10 the offset is 12, so the delta must lie in -32..31.
    if (delta < -(26 + qp_bd_offset / 2) || delta > 25 + qp_bd_offset / 2)
        return fail_invalid("cu_qp_delta out of range");
    ctx.is_cu_qp_delta_coded = true;
    ctx.cu_qp_delta_val = static_cast<int32_t>(delta);
    // Wraps the predicted QP plus the delta into -offset..51. At 8 bits, prediction 50 and delta 5
    // give 107 % 52 = 3. The added 52 + 2·offset keeps the dividend non-negative as long as
    // qp_y_pred is at least -offset.
    ctx.qp_y =
        static_cast<int32_t>(((ctx.qp_y_pred + delta + 52 + 2 * qp_bd_offset) % (52 + qp_bd_offset)) - qp_bd_offset);
    return {};
}

// Prediction, residual and reconstruction of one block of one component.
MediaResult<void> decode_block(CtuContext& ctx, int c_idx, uint32_t x, uint32_t y, unsigned log2_size, unsigned mode,
                               bool coded) {
    // Prediction runs before the residual check, so an uncoded intra block still ends up
    // predicted.
    if (ctx.intra) hevc_intra::predict(ctx, c_idx, x, y, log2_size, mode);
    if (!coded) return {};
    const hevc_residual::LevelScale scale =
        ctx.cu_transquant_bypass ? hevc_residual::LevelScale{} : hevc_residual::level_scale(ctx, c_idx, log2_size);
    HEVC_TRY(info, hevc_residual::residual_coding(ctx, log2_size, c_idx, scan_index(ctx.intra, log2_size, c_idx, mode),
                                                  scale));
    hevc_transform::reconstruct_residual(ctx, c_idx, x, y, log2_size, info);
    return {};
}

MediaResult<void> decode_transform_unit(CtuContext& ctx, const TransformNode& node, bool cbf_cb, bool cbf_cr) {
    const uint32_t size = 1u << node.log2_size;
    bool cbf_luma = true;
    // An inter unit at depth 0 with both chroma flags clear reads no bin, and its luma counts as
    // coded. Depth 0 uses the second context, deeper units the first.
    if (ctx.intra || node.depth != 0 || cbf_cb || cbf_cr)
        cbf_luma = hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::cbf_luma + (node.depth == 0 ? 1 : 0)]);
    // A unit as large as its coding block has the edges the block marked.
    if (node.depth != 0) mark_edges(*ctx.pic, node.x0, node.y0, size, size, EdgeKind::Transform);
    if (cbf_luma)
        for_blocks(*ctx.pic, node.x0, node.y0, size, size, [](BlockInfo& b) { b.flags |= block_flag::luma_cbf; });
    // Only the first unit with any coded flag reads the delta; after that, is_cu_qp_delta_coded
    // skips the read.
    if ((cbf_luma || cbf_cb || cbf_cr) && ctx.pps->cu_qp_delta_enabled_flag && !ctx.is_cu_qp_delta_coded)
        HEVC_CHECK(decode_cu_qp_delta(ctx));

    // The luma mode comes from the block info at the unit's top-left sample.
    const unsigned luma_mode = ctx.pic->block(node.x0, node.y0).intra_mode;
    HEVC_CHECK(decode_block(ctx, 0, node.x0, node.y0, node.log2_size, luma_mode, cbf_luma));
    if (node.log2_size > 2) {
        // Chroma is half the luma position and size in both directions: a 16x16 unit at (32, 16)
        // gives 8x8 chroma at (16, 8).
        HEVC_CHECK(decode_block(ctx, 1, node.x0 / 2, node.y0 / 2, node.log2_size - 1, ctx.intra_pred_mode_c, cbf_cb));
        HEVC_CHECK(decode_block(ctx, 2, node.x0 / 2, node.y0 / 2, node.log2_size - 1, ctx.intra_pred_mode_c, cbf_cr));
    } else if (node.blk_idx == 3) {
        // Chroma for 4x4 luma would be 2x2, so only the fourth quadrant decodes one 4x4 chroma
        // block per component, placed at the parent's origin halved. A parent 8x8 at (16, 8) gives
        // chroma at (8, 4). The flags here are the parent's, inherited at log2 2.
        HEVC_CHECK(decode_block(ctx, 1, node.x_base / 2, node.y_base / 2, 2, ctx.intra_pred_mode_c, cbf_cb));
        HEVC_CHECK(decode_block(ctx, 2, node.x_base / 2, node.y_base / 2, 2, ctx.intra_pred_mode_c, cbf_cr));
    }
    return {};
}

}  // namespace

MediaResult<void> decode_transform_tree(CtuContext& ctx, const TransformNode& node, unsigned max_trafo_depth,
                                        bool intra_split, bool inter_split) {
    const HevcSps& sps = *ctx.sps;
    const unsigned log2 = node.log2_size;
    bool split;
    if (log2 <= sps.log2_max_tb_size && log2 > sps.log2_min_tb_size && node.depth < max_trafo_depth &&
        !(intra_split && node.depth == 0)) {
        // The context offset is 5 - log2: 32x32 uses 0, 16x16 uses 1 and 8x8 uses 2.
        split = hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::split_transform_flag + 5 - log2]);
    } else {
        // When not read, the flag is inferred. The node splits if it is larger than the maximum
        // transform size, or if it is at depth 0 of an intra-split or inter-split block.
        split = log2 > sps.log2_max_tb_size || ((intra_split || inter_split) && node.depth == 0);
    }
    bool cbf_cb = node.parent_cbf_cb;
    bool cbf_cr = node.parent_cbf_cr;
    if (log2 > 2) {
        uint8_t& context = ctx.contexts[ctx::cbf_chroma + node.depth];
        // A chroma flag is read only at depth 0 or under a parent with that flag set; otherwise it
        // is false. Both flags share one context per depth. At log2 2 no bin is read and the
        // parent's flags pass through.
        cbf_cb = (node.depth == 0 || node.parent_cbf_cb) && hevc_cabac::decode_decision(ctx.engine, context);
        cbf_cr = (node.depth == 0 || node.parent_cbf_cr) && hevc_cabac::decode_decision(ctx.engine, context);
    }
    if (!split) return decode_transform_unit(ctx, node, cbf_cb, cbf_cr);
    const uint32_t half = 1u << (log2 - 1);
    for (unsigned i = 0; i < 4; ++i) {
        // Children follow z order: bit 0 of i steps right and bit 1 steps down. The parent's
        // origin becomes every child's base, which the 4x4 chroma case reads.
        const TransformNode child{node.x0 + (i & 1) * half,
                                  node.y0 + (i >> 1) * half,
                                  node.x0,
                                  node.y0,
                                  log2 - 1,
                                  node.depth + 1,
                                  i,
                                  cbf_cb,
                                  cbf_cr};
        HEVC_CHECK(decode_transform_tree(ctx, child, max_trafo_depth, intra_split, inter_split));
    }
    return {};
}

}  // namespace slx::hevc::hevc_ctu

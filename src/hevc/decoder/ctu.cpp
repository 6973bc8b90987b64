/*
 * Decodes one CTU's coding quadtree from CABAC bins. It splits the CTU into coding units, then
 * reads each unit's skip flag, prediction mode, partitioning, intra modes or inter prediction
 * units, and PCM samples, and passes residuals to the transform tree. decode_coding_quadtree sets
 * the CTB mask and both neighbour-CTB availabilities at depth 0, and every deeper availability and
 * QP prediction test relies on them. decode_coding_unit writes each unit's mode, depth and skip
 * into the 4x4 block grid before its prediction paths run, and later neighbours read that grid for
 * context selection and mode prediction. Each path that succeeds ends by storing the unit's QP.
 */
#include "hevc/decoder/ctu.hpp"

#include "hevc/cabac/contexts.hpp"
#include "hevc/decoder/inter.hpp"

namespace slx::hevc::hevc_ctu {
namespace {

// Whether the luma position left of (above) a block's top-left corner may
// be used. Inside the CTB it always may: blocks there come in z-scan order
// and share the CTB's slice and tile. Across the CTB's edge it may when the
// CTB there may, which the quadtree asks once per CTB.
bool left_available(const CtuContext& ctx, uint32_t x) { return (x & ctx.ctb_mask) != 0 || ctx.left_ctb_available; }
bool above_available(const CtuContext& ctx, uint32_t y) { return (y & ctx.ctb_mask) != 0 || ctx.above_ctb_available; }

// qPY_PRED of a quantization group starting at (x0, y0), H.265 8.6.1.
int32_t predict_qp(const CtuContext& ctx, uint32_t x0, uint32_t y0) {
    // Only neighbours in the same CTB count, and those are always there.
    const int32_t qp_a = (x0 & ctx.ctb_mask) ? ctx.pic->block(x0 - 1, y0).qp_y : ctx.qp_y_prev;
    const int32_t qp_b = (y0 & ctx.ctb_mask) ? ctx.pic->block(x0, y0 - 1).qp_y : ctx.qp_y_prev;
    // The average rounds up. With qp_a 30 and qp_b 33, (63 + 1) >> 1 gives 32. A neighbour outside
    // the CTB falls back to qp_y_prev.
    return (qp_a + qp_b + 1) >> 1;
}

// The luma intra mode candidate of a neighbour that may be used, H.265 8.4.2.
unsigned candidate_mode(const BlockInfo& info) { return info.pred_mode == PredMode::Intra ? info.intra_mode : 1; }

unsigned derive_luma_mode(const CtuContext& ctx, uint32_t x_pb, uint32_t y_pb, bool mpm, unsigned index) {
    // A neighbour that is unavailable or not intra counts as DC (1).
    const unsigned a = left_available(ctx, x_pb) ? candidate_mode(ctx.pic->block(x_pb - 1, y_pb)) : 1;
    // The CTB row above does not count.
    const unsigned b = (y_pb & ctx.ctb_mask) ? candidate_mode(ctx.pic->block(x_pb, y_pb - 1)) : 1;
    unsigned list[3];
    if (a == b) {
        if (a < 2) {
            // Planar, DC, vertical.
            list[0] = 0, list[1] = 1, list[2] = 26;
        } else {
            // These are the angular neighbours of a, wrapping within 2..34. For a = 10 the list is
            // 10, 9, 11. For a = 2 it is 2, 33, 3.
            list[0] = a, list[1] = 2 + ((a + 29) % 32), list[2] = 2 + ((a - 2 + 1) % 32);
        }
    } else {
        list[0] = a, list[1] = b;
        // The third candidate is the first of planar, DC and vertical that is not already in the
        // list.
        list[2] = (a != 0 && b != 0) ? 0 : (a != 1 && b != 1) ? 1 : 26;
    }
    if (mpm) return list[index];
    // The candidates are sorted ascending so that the loop below can step the remaining-mode index
    // past each one in turn.
    if (list[0] > list[1]) std::swap(list[0], list[1]);
    if (list[0] > list[2]) std::swap(list[0], list[2]);
    if (list[1] > list[2]) std::swap(list[1], list[2]);
    // Take list {0, 1, 26}. Index 0 becomes 2 after passing 0 and 1. Index 24 becomes 25, then 26,
    // then 27 after passing 26.
    unsigned mode = index;
    for (unsigned candidate : list)
        if (mode >= candidate) ++mode;
    return mode;
}

MediaResult<void> decode_intra_modes(CtuContext& ctx, uint32_t x0, uint32_t y0, unsigned log2_cb_size) {
    // NxN gives four prediction blocks of half the coding block's size.
    const unsigned blocks = ctx.part_mode == PartMode::PartNxN ? 4 : 1;
    const uint32_t pb_size = blocks == 4 ? (1u << log2_cb_size) / 2 : 1u << log2_cb_size;
    bool prev_flag[4];
    // Every prev_intra_luma_pred_flag comes before any mpm_idx or rem mode in the bitstream.
    // Reading them interleaved would desynchronise the engine.
    for (unsigned i = 0; i < blocks; ++i)
        prev_flag[i] = hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::prev_intra_luma_pred_flag]);
    unsigned first_mode = 0;
    for (unsigned i = 0; i < blocks; ++i) {
        unsigned index;
        if (prev_flag[i]) {
            // mpm_idx is truncated unary with a maximum of 2: bins 0 give 0, 10 gives 1, 11 gives
            // 2.
            index = hevc_cabac::decode_bypass(ctx.engine);
            if (index) index += hevc_cabac::decode_bypass(ctx.engine);
        } else {
            // rem_intra_luma_pred_mode is 5 bits, 0..31.
            index = hevc_cabac::decode_bypass_bits(ctx.engine, 5);
        }
        // i runs top-left, top-right, bottom-left, bottom-right. With one block only i = 0 is
        // used.
        const uint32_t x_pb = x0 + (i & 1) * pb_size;
        const uint32_t y_pb = y0 + (i >> 1) * pb_size;
        const unsigned mode = derive_luma_mode(ctx, x_pb, y_pb, prev_flag[i], index);
        // Each mode is written to the grid before the next block's mode is derived, so block 1
        // sees block 0 as its left neighbour.
        for_blocks(*ctx.pic, x_pb, y_pb, pb_size, pb_size,
                   [mode](BlockInfo& b) { b.intra_mode = static_cast<uint8_t>(mode); });
        // The chroma mode is derived from the first prediction block's luma mode.
        if (i == 0) first_mode = mode;
    }
    if (!hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::intra_chroma_pred_mode])) {
        ctx.intra_pred_mode_c = first_mode;
    } else {
        // intra_chroma_pred_mode 0..3 maps to planar, vertical, horizontal and DC. A first bin of
        // 0 selects the luma mode itself.
        static constexpr unsigned modes[4] = {0, 26, 10, 1};
        const unsigned mode = modes[hevc_cabac::decode_bypass_bits(ctx.engine, 2)];
        // A chosen mode that equals the luma mode becomes 34. For example, luma mode 26 with bits
        // 1 picks 26, which becomes 34.
        ctx.intra_pred_mode_c = mode == first_mode ? 34 : mode;
    }
    return {};
}

// part_mode of an inter coding unit (H.265 Table 9-43).
PartMode read_inter_part_mode(CtuContext& ctx, unsigned log2_cb_size) {
    CabacEngine& e = ctx.engine;
    // A first bin of 1 means 2Nx2N.
    if (hevc_cabac::decode_decision(e, ctx.contexts[ctx::part_mode])) return PartMode::Part2Nx2N;
    // The second bin picks the horizontal family (2NxN, 2NxnU, 2NxnD) when 1 and the vertical
    // family when 0.
    const bool horizontal = hevc_cabac::decode_decision(e, ctx.contexts[ctx::part_mode + 1]);
    const HevcSps& sps = *ctx.sps;
    // Only coding blocks larger than the minimum may use asymmetric partitions. There, a context
    // bin of 1, or AMP being disabled, keeps the symmetric split.
    if (log2_cb_size > sps.log2_min_cb_size) {
        if (!sps.amp_enabled_flag || hevc_cabac::decode_decision(e, ctx.contexts[ctx::part_mode + 3]))
            return horizontal ? PartMode::Part2NxN : PartMode::PartNx2N;
        // The bypass bin picks the side of the smaller part.
        const bool second = hevc_cabac::decode_bypass(e);
        if (horizontal) return second ? PartMode::Part2NxnD : PartMode::Part2NxnU;
        return second ? PartMode::PartnRx2N : PartMode::PartnLx2N;
    }
    if (horizontal) return PartMode::Part2NxN;
    // An 8x8 minimum coding block has no inter NxN, so no third bin is read.
    if (log2_cb_size == 3) return PartMode::PartNx2N;
    return hevc_cabac::decode_decision(e, ctx.contexts[ctx::part_mode + 2]) ? PartMode::PartNx2N : PartMode::PartNxN;
}

// The prediction blocks of an inter coding unit of size s: x, y, width,
// height as offsets in quarters of s.
struct BlockShape {
    uint8_t x, y, w, h;
};
struct PartShapes {
    uint8_t count;
    BlockShape blocks[4];
};
// The table is indexed by the PartMode value, so its order must match the enum. For 2NxnU on a 32
// block, quarter is 8 and the blocks are 32x8 at y0 and 32x24 at y0 + 8.
constexpr PartShapes part_shapes[8] = {
    {1, {{0, 0, 4, 4}}},                                            // 2Nx2N
    {2, {{0, 0, 4, 2}, {0, 2, 4, 2}}},                              // 2NxN
    {2, {{0, 0, 2, 4}, {2, 0, 2, 4}}},                              // Nx2N
    {4, {{0, 0, 2, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 2, 2}}},  // NxN
    {2, {{0, 0, 4, 1}, {0, 1, 4, 3}}},                              // 2NxnU
    {2, {{0, 0, 4, 3}, {0, 3, 4, 1}}},                              // 2NxnD
    {2, {{0, 0, 1, 4}, {1, 0, 3, 4}}},                              // nLx2N
    {2, {{0, 0, 3, 4}, {3, 0, 1, 4}}},                              // nRx2N
};

MediaResult<void> decode_inter_unit(CtuContext& ctx, uint32_t x0, uint32_t y0, unsigned log2_cb_size) {
    const uint32_t size = 1u << log2_cb_size;
    ctx.part_mode = read_inter_part_mode(ctx, log2_cb_size);
    const PartShapes& shapes = part_shapes[static_cast<size_t>(ctx.part_mode)];
    const auto x = static_cast<int32_t>(x0);
    const auto y = static_cast<int32_t>(y0);
    const auto s = static_cast<int32_t>(size);
    const int32_t quarter = s / 4;
    bool merge = false;
    for (unsigned i = 0; i < shapes.count; ++i) {
        const BlockShape& b = shapes.blocks[i];
        const PredictionBlock pb{
            x, y, s, x + b.x * quarter, y + b.y * quarter, b.w * quarter, b.h * quarter, i, ctx.part_mode};
        HEVC_TRY(merge_flag, hevc_inter::predict_unit(ctx, pb, false));
        // Only the last block's merge flag is kept. It is used only for 2Nx2N, which has a single
        // block.
        merge = merge_flag;
    }
    // For a merged 2Nx2N unit, rqt_root_cbf is inferred as 1. Short-circuit evaluation makes sure
    // no bin is read in that case.
    const bool root_cbf = (ctx.part_mode == PartMode::Part2Nx2N && merge) ||
                          hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::rqt_root_cbf]);
    if (root_cbf) {
        const HevcSps& sps = *ctx.sps;
        // When the maximum inter transform depth is 0 and the unit has several prediction blocks,
        // the root transform node is split once anyway.
        const bool inter_split = sps.max_transform_hierarchy_depth_inter == 0 && ctx.part_mode != PartMode::Part2Nx2N;
        // Both parent chroma cbfs start true so that the root reads its own chroma cbfs.
        const TransformNode root{x0, y0, x0, y0, log2_cb_size, 0, 0, true, true};
        HEVC_CHECK(decode_transform_tree(ctx, root, sps.max_transform_hierarchy_depth_inter, false, inter_split));
    }
    store_qp(ctx, x0, y0, size);
    return {};
}

}  // namespace

MediaResult<void> decode_coding_quadtree(CtuContext& ctx, uint32_t x0, uint32_t y0, unsigned log2_cb_size,
                                         unsigned cqt_depth) {
    const HevcSps& sps = *ctx.sps;
    const uint32_t size = 1u << log2_cb_size;
    if (cqt_depth == 0) {
        const auto x = static_cast<int32_t>(x0);
        const auto y = static_cast<int32_t>(y0);
        // The depth-0 call carries the CTB's size. With 64, the mask is 63, and x = 70 gives 70 &
        // 63 = 6, which lies inside the CTB.
        ctx.ctb_mask = size - 1;
        // Availability is asked once per CTB. Every block inside the CTB reuses it through
        // left_available and above_available.
        ctx.left_ctb_available = hevc_pic::zscan_available(*ctx.pic, x, y, x - 1, y);
        ctx.above_ctb_available = hevc_pic::zscan_available(*ctx.pic, x, y, x, y - 1);
    }
    bool split;
    // split_cu_flag is coded only for a block that lies wholly inside the picture and is larger
    // than the minimum. Otherwise a split is inferred whenever a split is still possible. For
    // example, a 64 CTB at x 1888 in a 1920-wide picture is split.
    if (x0 + size <= sps.pic_width_in_luma_samples && y0 + size <= sps.pic_height_in_luma_samples &&
        log2_cb_size > sps.log2_min_cb_size) {
        // The context offset is 0..2, counting the available neighbours that are deeper than this
        // node.
        const unsigned cond_l = left_available(ctx, x0) && ctx.pic->block(x0 - 1, y0).depth > cqt_depth;
        const unsigned cond_a = above_available(ctx, y0) && ctx.pic->block(x0, y0 - 1).depth > cqt_depth;
        split = hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::split_cu_flag + cond_l + cond_a]);
    } else {
        split = log2_cb_size > sps.log2_min_cb_size;
    }
    // A quantization group starts here. Its delta is reset and its predicted QP set before any
    // coding unit in it is decoded.
    if (ctx.pps->cu_qp_delta_enabled_flag && log2_cb_size >= ctx.log2_min_cu_qp_delta_size) {
        ctx.is_cu_qp_delta_coded = false;
        ctx.cu_qp_delta_val = 0;
        ctx.qp_y_pred = predict_qp(ctx, x0, y0);
        ctx.qp_y = ctx.qp_y_pred;
    }
    if (!split) return decode_coding_unit(ctx, x0, y0, log2_cb_size);
    const uint32_t x1 = x0 + size / 2;
    const uint32_t y1 = y0 + size / 2;
    HEVC_CHECK(decode_coding_quadtree(ctx, x0, y0, log2_cb_size - 1, cqt_depth + 1));
    // Children that start outside the picture are skipped. The rest are visited in z-scan order.
    if (x1 < sps.pic_width_in_luma_samples)
        HEVC_CHECK(decode_coding_quadtree(ctx, x1, y0, log2_cb_size - 1, cqt_depth + 1));
    if (y1 < sps.pic_height_in_luma_samples)
        HEVC_CHECK(decode_coding_quadtree(ctx, x0, y1, log2_cb_size - 1, cqt_depth + 1));
    if (x1 < sps.pic_width_in_luma_samples && y1 < sps.pic_height_in_luma_samples)
        HEVC_CHECK(decode_coding_quadtree(ctx, x1, y1, log2_cb_size - 1, cqt_depth + 1));
    return {};
}

MediaResult<void> decode_coding_unit(CtuContext& ctx, uint32_t x0, uint32_t y0, unsigned log2_cb_size) {
    const HevcSps& sps = *ctx.sps;
    const uint32_t size = 1u << log2_cb_size;
    ctx.cu_transquant_bypass = ctx.pps->transquant_bypass_enabled_flag &&
                               hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::cu_transquant_bypass_flag]);
    // Without cu_qp_delta, every coding unit uses the slice QP.
    if (!ctx.pps->cu_qp_delta_enabled_flag) ctx.qp_y = ctx.slice_qp_y;
    const bool predicted_slice = ctx.header->slice_type != SliceType::I;
    bool skip = false;
    if (predicted_slice) {
        const unsigned cond_l = left_available(ctx, x0) && ctx.pic->block(x0 - 1, y0).skip;
        const unsigned cond_a = above_available(ctx, y0) && ctx.pic->block(x0, y0 - 1).skip;
        skip = hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::cu_skip_flag + cond_l + cond_a]);
    }
    // For a 64 CTB (6) and a 16 coding block (4), the depth is 2.
    ctx.ct_depth = sps.log2_ctb_size - log2_cb_size;
    const auto depth = static_cast<uint8_t>(ctx.ct_depth);
    const uint8_t flags = ctx.cu_transquant_bypass ? block_flag::transquant_bypass : 0;
    ctx.intra =
        !skip && (!predicted_slice || hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::pred_mode_flag]));
    const PredMode mode = ctx.intra ? PredMode::Intra : PredMode::Inter;
    // The grid is filled before prediction so that the context and mode derivations of later
    // coding units see this unit.
    for_blocks(*ctx.pic, x0, y0, size, size, [&](BlockInfo& b) {
        b.depth = depth;
        b.skip = skip;
        b.flags = flags;
        b.pred_mode = mode;
    });
    mark_edges(*ctx.pic, x0, y0, size, size, EdgeKind::Both);
    if (skip) {
        ctx.part_mode = PartMode::Part2Nx2N;
        const auto x = static_cast<int32_t>(x0);
        const auto y = static_cast<int32_t>(y0);
        const auto s = static_cast<int32_t>(size);
        // A skipped unit is a single 2Nx2N prediction block with no residual read.
        HEVC_CHECK(hevc_inter::predict_unit(ctx, {x, y, s, x, y, s, s, 0, PartMode::Part2Nx2N}, true));
        store_qp(ctx, x0, y0, size);
        return {};
    }
    if (!ctx.intra) return decode_inter_unit(ctx, x0, y0, log2_cb_size);

    ctx.part_mode = PartMode::Part2Nx2N;
    // part_mode is coded for intra units only at the minimum size: a bin of 1 means 2Nx2N and 0
    // means NxN.
    if (log2_cb_size == sps.log2_min_cb_size && !hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::part_mode]))
        ctx.part_mode = PartMode::PartNxN;

    // pcm_flag is read with decode_terminate, and only for 2Nx2N units whose size is within the
    // PCM range.
    if (ctx.part_mode == PartMode::Part2Nx2N && sps.pcm_enabled_flag && log2_cb_size >= sps.log2_min_pcm_cb_size &&
        log2_cb_size <= sps.log2_max_pcm_cb_size && hevc_cabac::decode_terminate(ctx.engine)) {
        HEVC_CHECK(read_pcm_samples(ctx, x0, y0, log2_cb_size));
        set_intra_dc(*ctx.pic, x0, y0, size);
        if (sps.pcm_loop_filter_disabled_flag) set_block_flags_alt(*ctx.pic, x0, y0, size);
        store_qp(ctx, x0, y0, size);
        return {};
    }
    HEVC_CHECK(decode_intra_modes(ctx, x0, y0, log2_cb_size));
    const bool intra_split = ctx.part_mode == PartMode::PartNxN;
    const TransformNode root{x0, y0, x0, y0, log2_cb_size, 0, 0, true, true};
    HEVC_CHECK(
        decode_transform_tree(ctx, root, sps.max_transform_hierarchy_depth_intra + intra_split, intra_split, false));
    store_qp(ctx, x0, y0, size);
    return {};
}

MediaResult<void> read_pcm_samples(CtuContext& ctx, uint32_t x0, uint32_t y0, unsigned log2_cb_size) {
    const HevcSps& sps = *ctx.sps;
    // PCM samples start at the next byte boundary after the CABAC position. Bit 1003 rounds up to
    // 1008.
    const uint64_t start = (ctx.engine.bit_position() + 7) & ~uint64_t{7};
    const uint32_t size = 1u << log2_cb_size;
    // The count covers one luma square and two half-size chroma squares. An 8x8 block at depth 8
    // needs 64*8 + 2*16*8 = 768 bits.
    const uint64_t bits =
        uint64_t{size} * size * sps.pcm_bit_depth_luma + 2 * uint64_t{size / 2} * (size / 2) * sps.pcm_bit_depth_chroma;
    std::span<const uint8_t> data(ctx.engine.data, ctx.engine.len);
    HevcBitReader reader(data);
    if (start > uint64_t{data.size()} * 8) return fail_eof();
    reader.skip(start);
    const bool complete = reader.bits_left() >= bits;
    // Samples that are there are written even when the block is cut short.
    auto read_plane = [&](HevcPlane& plane, uint32_t x, uint32_t y, uint32_t n, unsigned depth) {
        // The shift scales samples up to the picture bit depth. At PCM depth 5 in 8-bit video, 31
        // becomes 248.
        const unsigned shift = ctx.bit_depth - depth;
        for (uint32_t row = 0; row < n; ++row) {
            uint16_t* out = plane.row(y + row) + x;
            for (uint32_t col = 0; col < n; ++col) {
                if (reader.bits_left() < depth) return false;
                out[col] = static_cast<uint16_t>(reader.take(depth) << shift);
            }
        }
        return true;
    };
    // Planes are read luma, Cb, Cr. Short-circuiting stops at the first plane that is cut short.
    if (!read_plane(ctx.picture->luma, x0, y0, size, sps.pcm_bit_depth_luma) ||
        !read_plane(ctx.picture->cb, x0 / 2, y0 / 2, size / 2, sps.pcm_bit_depth_chroma) ||
        !read_plane(ctx.picture->cr, x0 / 2, y0 / 2, size / 2, sps.pcm_bit_depth_chroma) || !complete)
        return fail_eof();
    // CABAC restarts at the first whole byte after the samples.
    hevc_cabac::init_engine(ctx.engine, static_cast<size_t>((reader.position() + 7) / 8));
    return {};
}

}  // namespace slx::hevc::hevc_ctu

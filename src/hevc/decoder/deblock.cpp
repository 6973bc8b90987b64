#include "hevc/decoder/deblock.hpp"

#include <algorithm>
#include <cstdlib>

#include "hevc/decoder/kernels.hpp"

namespace slx::hevc::hevc_deblock {
namespace {

// beta' and tC' of H.265 8.7.2.5.3 by Q (beta' up to 51, tC' up to 53).
constexpr uint8_t beta_table[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  6,  7,
                                    8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 24, 26, 28, 30, 32,
                                    34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64};
constexpr uint8_t tc_table[54] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,
                                  1, 1, 1, 1, 1, 1, 1, 1, 1, 2,  2,  2,  2,  3,  3,  3,  3,  4,
                                  4, 4, 5, 5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 22, 24};
// QpC of H.265 Table 8-10 for qPi 30 to 43.
constexpr uint8_t chroma_qp_table[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};

constexpr uint8_t keep_flags = block_flag::transquant_bypass | block_flag::pcm_unfiltered;

int chroma_qp(int qpi) {
    if (qpi < 30) return qpi;
    if (qpi > 43) return qpi - 6;
    return chroma_qp_table[qpi - 30];
}

bool mv_far(const HevcMv& a, const HevcMv& b) { return std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4; }

// H.265 8.7.2.4 for two inter blocks: 1 when their motion differs enough
// to show an edge. Reference pictures compare by identity, whichever list
// names them.
uint8_t motion_strength(const HevcMotion& p, const HevcMotion& q) {
    const int p_lists = (p.ref_idx[0] >= 0) + (p.ref_idx[1] >= 0);
    const int q_lists = (q.ref_idx[0] >= 0) + (q.ref_idx[1] >= 0);
    if (p_lists != q_lists) return 1;
    if (p_lists == 1) {
        const int pl = p.ref_idx[0] >= 0 ? 0 : 1;
        const int ql = q.ref_idx[0] >= 0 ? 0 : 1;
        if (p.ref_poc[pl] != q.ref_poc[ql]) return 1;
        return mv_far(p.mv[pl], q.mv[ql]);
    }
    const int32_t p0 = p.ref_poc[0], p1 = p.ref_poc[1], q0 = q.ref_poc[0], q1 = q.ref_poc[1];
    if (!((p0 == q0 && p1 == q1) || (p0 == q1 && p1 == q0))) return 1;
    if (p0 != p1) {
        if (p0 == q0) return mv_far(p.mv[0], q.mv[0]) || mv_far(p.mv[1], q.mv[1]);
        return mv_far(p.mv[0], q.mv[1]) || mv_far(p.mv[1], q.mv[0]);
    }
    return (mv_far(p.mv[0], q.mv[0]) || mv_far(p.mv[1], q.mv[1])) &&
           (mv_far(p.mv[0], q.mv[1]) || mv_far(p.mv[1], q.mv[0]));
}

// The 4x4 blocks whose left (vertical) or top edge may be filtered: those
// on the 8x8 grid inside the picture.
struct GridWalk {
    uint32_t x_first, x_step, y_first, y_step;
};

GridWalk grid_walk(bool vertical) { return vertical ? GridWalk{2, 2, 0, 1} : GridWalk{0, 1, 2, 2}; }

// The edges of rows of 4x4 blocks first to before end.
struct BlockRows {
    uint32_t first, end;

    // Where a walk with the grid's first row starts in the band; bands
    // start on the CTB grid, which every edge grid divides.
    uint32_t start(uint32_t grid_first) const { return first == 0 ? grid_first : first; }
};

void filter_luma(const HevcPicContext& pic, const std::vector<uint8_t>& strengths, bool vertical, unsigned bit_depth,
                 const BlockRows& rows, HevcPlane& plane) {
    const HevcKernels& kernels = hevc_kernels();
    const auto stride = static_cast<ptrdiff_t>(plane.stride);
    const ptrdiff_t step = vertical ? 1 : stride;
    const ptrdiff_t pitch = vertical ? stride : 1;
    const int scale = 1 << (bit_depth - 8);
    const GridWalk walk = grid_walk(vertical);
    for (uint32_t y4 = rows.start(walk.y_first); y4 < rows.end; y4 += walk.y_step)
        for (uint32_t x4 = walk.x_first; x4 < pic.width4; x4 += walk.x_step) {
            const uint8_t bs = strengths[y4 * pic.width4 + x4];
            if (!bs) continue;
            const uint32_t x = x4 * 4, y = y4 * 4;
            const BlockInfo& q = pic.block(x, y);
            const BlockInfo& p = vertical ? pic.block(x - 1, y) : pic.block(x, y - 1);
            const HevcSliceHeader& slice = pic.slice_of(pic.ctb_addr_of(x, y));
            const int qp = (q.qp_y + p.qp_y + 1) >> 1;
            const int beta = beta_table[std::clamp(qp + slice.slice_beta_offset_div2 * 2, 0, 51)] * scale;
            const int tc = tc_table[std::clamp(qp + 2 * (bs - 1) + slice.slice_tc_offset_div2 * 2, 0, 53)] * scale;
            kernels.deblock_luma(plane.row(y) + x, step, pitch, beta, tc, p.flags & keep_flags, q.flags & keep_flags,
                                 bit_depth);
        }
}

void filter_chroma(const HevcPicContext& pic, const std::vector<uint8_t>& strengths, bool vertical, int qp_offset,
                   unsigned bit_depth, const BlockRows& rows, HevcPlane& plane) {
    const HevcKernels& kernels = hevc_kernels();
    const auto stride = static_cast<ptrdiff_t>(plane.stride);
    const ptrdiff_t step = vertical ? 1 : stride;
    const ptrdiff_t pitch = vertical ? stride : 1;
    const int scale = 1 << (bit_depth - 8);
    // Edges on the 8x8 chroma grid, four chroma lines per luma block pair.
    const uint32_t x_step = vertical ? 4 : 2;
    const uint32_t y_step = vertical ? 2 : 4;
    for (uint32_t y4 = rows.start(vertical ? 0 : 4); y4 < rows.end; y4 += y_step)
        for (uint32_t x4 = vertical ? 4 : 0; x4 < pic.width4; x4 += x_step) {
            if (strengths[y4 * pic.width4 + x4] != 2) continue;
            const uint32_t x = x4 * 4, y = y4 * 4;
            const BlockInfo& q = pic.block(x, y);
            const BlockInfo& p = vertical ? pic.block(x - 1, y) : pic.block(x, y - 1);
            const HevcSliceHeader& slice = pic.slice_of(pic.ctb_addr_of(x, y));
            const int qpc = chroma_qp(((q.qp_y + p.qp_y + 1) >> 1) + qp_offset);
            const int tc = tc_table[std::clamp(qpc + 2 + slice.slice_tc_offset_div2 * 2, 0, 53)] * scale;
            kernels.deblock_chroma(plane.row(y / 2) + x / 2, step, pitch, tc, p.flags & keep_flags,
                                   q.flags & keep_flags, bit_depth);
        }
}

}  // namespace

std::vector<uint8_t> edge_strengths(const HevcPicContext& pic, const HevcPps& pps, bool vertical) {
    std::vector<uint8_t> strengths(size_t{pic.width4} * pic.height4, 0);
    const uint8_t transform_edge = vertical ? block_flag::transform_left : block_flag::transform_top;
    const uint8_t prediction_edge = vertical ? block_flag::prediction_left : block_flag::prediction_top;
    // Per CTB: decoded, in a slice that deblocks.
    std::vector<uint8_t> deblocked(pic.pic_size_in_ctbs());
    for (uint32_t rs = 0; rs < deblocked.size(); ++rs)
        deblocked[rs] = pic.slice_addr[rs] >= 0 && !pic.slice_of(rs).slice_deblocking_filter_disabled_flag;
    // Blocks per CTB side less one: p and q share a CTB, and with it slice
    // and tile, unless q starts its CTB.
    const uint32_t ctb_mask4 = (1u << (pic.ctb_log2 - 2)) - 1;
    const GridWalk walk = grid_walk(vertical);
    for (uint32_t y4 = walk.y_first; y4 < pic.height4; y4 += walk.y_step)
        for (uint32_t x4 = walk.x_first; x4 < pic.width4; x4 += walk.x_step) {
            const BlockInfo& q = pic.block_info[y4 * pic.width4 + x4];
            if (!(q.flags & (transform_edge | prediction_edge))) continue;
            const uint32_t px4 = vertical ? x4 - 1 : x4;
            const uint32_t py4 = vertical ? y4 : y4 - 1;
            const uint32_t q_ctb = pic.ctb_addr_of(x4 * 4, y4 * 4);
            if (!deblocked[q_ctb]) continue;
            if (((vertical ? x4 : y4) & ctb_mask4) == 0) {
                const uint32_t p_ctb = pic.ctb_addr_of(px4 * 4, py4 * 4);
                if (pic.slice_addr[p_ctb] != pic.slice_addr[q_ctb] &&
                    !pic.slice_of(q_ctb).slice_loop_filter_across_slices_enabled_flag)
                    continue;
                if (pic.tile_id[p_ctb] != pic.tile_id[q_ctb] && !pps.loop_filter_across_tiles_enabled_flag) continue;
            }
            const BlockInfo& p = pic.block_info[py4 * pic.width4 + px4];
            uint8_t bs;
            if (p.pred_mode == PredMode::Intra || q.pred_mode == PredMode::Intra) bs = 2;
            else if ((q.flags & transform_edge) && ((p.flags | q.flags) & block_flag::luma_cbf)) bs = 1;
            else bs = motion_strength(pic.motion[py4 * pic.width4 + px4], pic.motion[y4 * pic.width4 + x4]);
            strengths[y4 * pic.width4 + x4] = bs;
        }
    return strengths;
}

PictureStrengths picture_strengths(const HevcPicContext& pic, const HevcPps& pps) {
    return {edge_strengths(pic, pps, true), edge_strengths(pic, pps, false)};
}

void filter_ctb_row(const HevcPicContext& pic, const HevcPps& pps, unsigned bit_depth,
                    const PictureStrengths& strengths, uint32_t ctb_y, HevcPicture& picture) {
    const uint32_t band = 1u << (pic.ctb_log2 - 2);
    const uint32_t first = ctb_y * band;
    if (first >= pic.height4) return;
    const BlockRows rows{first, std::min(pic.height4, first + band)};
    for (const bool vertical : {true, false}) {
        const std::vector<uint8_t>& edges = vertical ? strengths.vertical : strengths.horizontal;
        filter_luma(pic, edges, vertical, bit_depth, rows, picture.luma);
        filter_chroma(pic, edges, vertical, pps.pps_cb_qp_offset, bit_depth, rows, picture.cb);
        filter_chroma(pic, edges, vertical, pps.pps_cr_qp_offset, bit_depth, rows, picture.cr);
    }
}

void filter_picture(const HevcPicContext& pic, const HevcPps& pps, unsigned bit_depth, HevcPicture& picture) {
    const PictureStrengths strengths = picture_strengths(pic, pps);
    for (uint32_t ctb_y = 0; ctb_y < pic.height_in_ctbs; ++ctb_y)
        filter_ctb_row(pic, pps, bit_depth, strengths, ctb_y, picture);
}

}  // namespace slx::hevc::hevc_deblock

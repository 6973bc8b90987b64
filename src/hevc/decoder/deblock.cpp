#include "hevc/decoder/deblock.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    // Most transform edges lie inside one prediction unit: the same motion.
    if (p.mv[0] == q.mv[0] && p.mv[1] == q.mv[1] && p.ref_poc[0] == q.ref_poc[0] && p.ref_poc[1] == q.ref_poc[1] &&
        p.ref_idx[0] == q.ref_idx[0] && p.ref_idx[1] == q.ref_idx[1])
        return 0;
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

// H.265 8.7.2.4 for the edge between the 4x4 blocks at indices p and q.
uint8_t boundary_strength(const HevcPicContext& pic, size_t p, size_t q, bool transform_edge) {
    const BlockInfo& bp = pic.block_info[p];
    const BlockInfo& bq = pic.block_info[q];
    if (bp.pred_mode == PredMode::Intra || bq.pred_mode == PredMode::Intra) return 2;
    if (transform_edge && ((bp.flags | bq.flags) & block_flag::luma_cbf)) return 1;
    return motion_strength(pic.motion[p], pic.motion[q]);
}

// Whether the edges between CTBs q_ctb and p_ctb are filtered: across
// slices and tiles only where the slice and the PPS allow it.
bool filters_across(const HevcPicContext& pic, const HevcPps& pps, uint32_t q_ctb, uint32_t p_ctb) {
    if (pic.slice_addr[p_ctb] != pic.slice_addr[q_ctb] &&
        !pic.slice_of(q_ctb).slice_loop_filter_across_slices_enabled_flag)
        return false;
    return pic.tile_id[p_ctb] == pic.tile_id[q_ctb] || pps.loop_filter_across_tiles_enabled_flag;
}

// The 4x4 blocks whose left (vertical) or top edge may be filtered: those
// on the 8x8 grid inside the picture.
struct GridWalk {
    uint32_t x_step, y_first, y_step;
};

GridWalk grid_walk(bool vertical) { return vertical ? GridWalk{2, 0, 1} : GridWalk{1, 2, 2}; }

// The edges of rows of 4x4 blocks first to before end.
struct BlockRows {
    uint32_t first, end;

    // Where a walk with the grid's first row starts in the band; bands
    // start on the CTB grid, which every edge grid divides.
    uint32_t start(uint32_t grid_first) const { return first == 0 ? grid_first : first; }
};

// The first position from x4 on, before end, whose strength is not 0; end
// if there is none. Most strengths are 0, so eight are tested at a time.
uint32_t next_edge(const uint8_t* row, uint32_t x4, uint32_t end) {
    for (; x4 + 8 <= end; x4 += 8) {
        uint64_t eight;
        std::memcpy(&eight, row + x4, sizeof eight);
        if (eight) break;
    }
    while (x4 < end && !row[x4]) ++x4;
    return x4;
}

// The slice's offsets of beta and tC (doubled), asked of the slice once per CTB.
class SliceOffsets {
public:
    explicit SliceOffsets(const HevcPicContext& pic) : pic_(pic) {}

    const SliceOffsets& at(uint32_t x, uint32_t y) {
        const uint32_t ctb = pic_.ctb_addr_of(x, y);
        if (ctb != ctb_) {
            const HevcSliceHeader& slice = pic_.slice_of(ctb);
            ctb_ = ctb;
            beta = slice.slice_beta_offset_div2 * 2;
            tc = slice.slice_tc_offset_div2 * 2;
        }
        return *this;
    }

    int beta = 0;
    int tc = 0;

private:
    const HevcPicContext& pic_;
    uint32_t ctb_ = UINT32_MAX;
};

void filter_luma(const HevcPicContext& pic, const std::vector<uint8_t>& strengths, bool vertical, unsigned bit_depth,
                 const BlockRows& rows, HevcPlane& plane) {
    const HevcKernels& kernels = hevc_kernels();
    const auto stride = static_cast<ptrdiff_t>(plane.stride);
    const ptrdiff_t step = vertical ? 1 : stride;
    const ptrdiff_t pitch = vertical ? stride : 1;
    const int scale = 1 << (bit_depth - 8);
    const GridWalk walk = grid_walk(vertical);
    SliceOffsets offsets(pic);
    // Only the grid's positions hold strengths, so every one found is an edge.
    for (uint32_t y4 = rows.start(walk.y_first); y4 < rows.end; y4 += walk.y_step) {
        const uint8_t* row = strengths.data() + size_t{y4} * pic.width4;
        for (uint32_t x4 = next_edge(row, 0, pic.width4); x4 < pic.width4; x4 = next_edge(row, x4 + 1, pic.width4)) {
            const uint8_t bs = row[x4];
            const uint32_t x = x4 * 4, y = y4 * 4;
            const BlockInfo& q = pic.block(x, y);
            const BlockInfo& p = vertical ? pic.block(x - 1, y) : pic.block(x, y - 1);
            const SliceOffsets& slice = offsets.at(x, y);
            const int qp = (q.qp_y + p.qp_y + 1) >> 1;
            const int beta = beta_table[std::clamp(qp + slice.beta, 0, 51)] * scale;
            const int tc = tc_table[std::clamp(qp + 2 * (bs - 1) + slice.tc, 0, 53)] * scale;
            kernels.deblock_luma(plane.row(y) + x, step, pitch, beta, tc, p.flags & keep_flags, q.flags & keep_flags,
                                 bit_depth);
        }
    }
}

// Both chroma planes in one walk: they share their edges and strengths.
void filter_chroma(const HevcPicContext& pic, const HevcPps& pps, const std::vector<uint8_t>& strengths, bool vertical,
                   unsigned bit_depth, const BlockRows& rows, HevcPicture& picture) {
    const HevcKernels& kernels = hevc_kernels();
    HevcPlane* planes[2] = {&picture.cb, &picture.cr};
    const int qp_offsets[2] = {pps.pps_cb_qp_offset, pps.pps_cr_qp_offset};
    const int scale = 1 << (bit_depth - 8);
    SliceOffsets offsets(pic);
    // Edges on the 8x8 chroma grid, four chroma lines per luma block pair.
    const uint32_t x_step = vertical ? 4 : 2;
    const uint32_t y_step = vertical ? 2 : 4;
    for (uint32_t y4 = rows.start(vertical ? 0 : 4); y4 < rows.end; y4 += y_step) {
        const uint8_t* row = strengths.data() + size_t{y4} * pic.width4;
        for (uint32_t x4 = next_edge(row, 0, pic.width4); x4 < pic.width4; x4 = next_edge(row, x4 + 1, pic.width4)) {
            if (x4 % x_step != 0 || row[x4] != 2) continue;
            const uint32_t x = x4 * 4, y = y4 * 4;
            const BlockInfo& q = pic.block(x, y);
            const BlockInfo& p = vertical ? pic.block(x - 1, y) : pic.block(x, y - 1);
            const int qp = (q.qp_y + p.qp_y + 1) >> 1;
            const int tc_offset = offsets.at(x, y).tc;
            for (int c = 0; c < 2; ++c) {
                HevcPlane& plane = *planes[c];
                const auto stride = static_cast<ptrdiff_t>(plane.stride);
                const int tc = tc_table[std::clamp(chroma_qp(qp + qp_offsets[c]) + 2 + tc_offset, 0, 53)] * scale;
                kernels.deblock_chroma(plane.row(y / 2) + x / 2, vertical ? 1 : stride, vertical ? stride : 1, tc,
                                       p.flags & keep_flags, q.flags & keep_flags, bit_depth);
            }
        }
    }
}

}  // namespace

PictureStrengths picture_strengths(const HevcPicContext& pic, const HevcPps& pps) {
    const size_t blocks = size_t{pic.width4} * pic.height4;
    PictureStrengths strengths{std::vector<uint8_t>(blocks, 0), std::vector<uint8_t>(blocks, 0)};
    constexpr uint8_t left_edge = block_flag::transform_left | block_flag::prediction_left;
    constexpr uint8_t top_edge = block_flag::transform_top | block_flag::prediction_top;
    const uint32_t ctb4 = 1u << (pic.ctb_log2 - 2);
    // CTB by CTB, so that slice, tile and deblocking switch are asked once
    // per CTB rather than per edge: p and q share a CTB unless q starts it.
    // Each block's flags are read once for both of its edges.
    for (uint32_t ctb_y = 0; ctb_y < pic.height_in_ctbs; ++ctb_y)
        for (uint32_t ctb_x = 0; ctb_x < pic.width_in_ctbs; ++ctb_x) {
            const uint32_t rs = ctb_y * pic.width_in_ctbs + ctb_x;
            if (pic.slice_addr[rs] < 0 || pic.slice_of(rs).slice_deblocking_filter_disabled_flag) continue;
            const uint32_t x_begin = ctb_x * ctb4, y_begin = ctb_y * ctb4;
            const uint32_t x_end = std::min(pic.width4, x_begin + ctb4);
            const uint32_t y_end = std::min(pic.height4, y_begin + ctb4);
            const bool left_across = ctb_x != 0 && filters_across(pic, pps, rs, rs - 1);
            const bool top_across = ctb_y != 0 && filters_across(pic, pps, rs, rs - pic.width_in_ctbs);
            // Left edges of the even columns, top edges of the even rows: the 8x8 grid.
            for (uint32_t y4 = y_begin; y4 < y_end; ++y4) {
                const bool top_row = (y4 & 1) == 0 && (y4 != y_begin || top_across);
                const uint32_t x_step = top_row ? 1 : 2;
                const size_t row = size_t{y4} * pic.width4;
                for (uint32_t x4 = x_begin; x4 < x_end; x4 += x_step) {
                    const size_t q = row + x4;
                    const uint8_t flags = pic.block_info[q].flags;
                    if (!(flags & (left_edge | top_edge))) continue;
                    if ((flags & left_edge) && (x4 & 1) == 0 && (x4 != x_begin || left_across))
                        strengths.vertical[q] = boundary_strength(pic, q - 1, q, flags & block_flag::transform_left);
                    if ((flags & top_edge) && top_row)
                        strengths.horizontal[q] =
                            boundary_strength(pic, q - pic.width4, q, flags & block_flag::transform_top);
                }
            }
        }
    return strengths;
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
        filter_chroma(pic, pps, edges, vertical, bit_depth, rows, picture);
    }
}

}  // namespace slx::hevc::hevc_deblock

/*
 * Runs the deblocking filter for one colour plane of a decoded picture. filter_plane takes the
 * plane from its slot and walks the macroblocks in raster order. For each macroblock it derives
 * the boundary strengths of the left and top edges against the neighbours (edge_strengths) and of
 * the internal edges (internal_strengths). It then filters the vertical edges from left to right
 * and after them the horizontal edges from top to bottom. For inter blocks without coefficients,
 * the strength comes from motion_edge_strength, which compares the references and vectors that
 * block_motion reads from the motion field. Filtering happens in place, so this order decides
 * which already-filtered samples each later edge reads.
 */
#include "h264/decoder/deblock.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "h264/decoder/deblock_simd.hpp"
#include "h264/tables.hpp"

namespace slx::h264::deblock {

namespace {

using Strengths = std::array<std::array<uint8_t, 4>, 4>;  // [edge][segment]

// True when either component differs by 4 or more: (0,0) against (3,-3) gives false, and against
// (4,0) gives true.
bool differ(const MotionField::Mv& a, const MotionField::Mv& b) {
    return std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4;
}

// Strengths of one macroblock. Index 0 holds the left or top edge and 1..3 the internal edges.
// Entries start at zero, and an edge left at zero is skipped by EdgeFilter::run.
struct MbEdges {
    Strengths vertical{};
    Strengths horizontal{};
};

// The internal edges 1..3; the chroma planes use only edge 2.
void internal_strengths(const DeblockJob& job, const MbInfo& m, size_t mb_x, size_t mb_y, bool chroma, MbEdges& e) {
    // An 8x8 transform, or a chroma plane, uses only the middle internal edge 2.
    const bool middle_only = (m.flags & kMbTransform8x8) || chroma;
    if (m.flags & kMbIntra) {
        for (int edge = 1; edge < 4; ++edge) {
            if (middle_only && edge != 2) continue;
            e.vertical[edge].fill(3);
            e.horizontal[edge].fill(3);
        }
        return;
    }
    // With uniform motion and no luma coefficients, the internal strengths stay 0 without reading
    // the motion field.
    if ((m.flags & kMbUniformMotion) && m.nonzero_luma == 0) return;
    // The macroblock's top-left corner in 4x4-block units.
    const size_t x0 = 4 * mb_x, y0 = 4 * mb_y;
    for (int edge = 1; edge < 4; ++edge) {
        if (middle_only && edge != 2) continue;
        for (int k = 0; k < 4; ++k) {
            // Bit x + 4y marks coefficients in 4x4 block (x, y); block (2, 1) is bit 6.
            const auto bit = [&](int x, int y) { return (m.nonzero_luma >> (x + 4 * y)) & 1; };
            // The vertical edge between block columns edge-1 and edge in row k: coefficients on
            // either side give 2, otherwise the motion comparison gives 0 or 1.
            e.vertical[edge][k] = bit(edge - 1, k) || bit(edge, k)
                                      ? 2
                                      : motion_edge_strength(*job.motion, x0 + edge - 1, y0 + k, x0 + edge, y0 + k);
            e.horizontal[edge][k] = bit(k, edge - 1) || bit(k, edge)
                                        ? 2
                                        : motion_edge_strength(*job.motion, x0 + k, y0 + edge - 1, x0 + k, y0 + edge);
        }
    }
}

// The strengths of the left (vertical) or top edge against neighbour n.
void edge_strengths(const DeblockJob& job, const MbInfo& m, const MbInfo& n, size_t mb_x, size_t mb_y, bool left,
                    std::array<uint8_t, 4>& bs) {
    // An intra macroblock on either side gives 4 along the whole edge.
    if ((m.flags & kMbIntra) || (n.flags & kMbIntra)) {
        bs.fill(4);
        return;
    }
    const bool uniform = (m.flags & kMbUniformMotion) && (n.flags & kMbUniformMotion);
    // With both macroblocks uniform, motion is compared only once. Later segments without
    // coefficients reuse the result, and -1 means no comparison has been made yet.
    int shared = -1;
    for (int k = 0; k < 4; ++k) {
        // The left edge pairs column 0 of m with column 3 of the neighbour in the same row; the
        // top edge pairs row 0 with row 3.
        const int qx = left ? 0 : k, qy = left ? k : 0;
        const int px = left ? 3 : k, py = left ? k : 3;
        if (((n.nonzero_luma >> (px + 4 * py)) & 1) || ((m.nonzero_luma >> (qx + 4 * qy)) & 1)) {
            bs[k] = 2;
            continue;
        }
        if (uniform && shared >= 0) {
            bs[k] = static_cast<uint8_t>(shared);
            continue;
        }
        const size_t qx4 = 4 * mb_x + qx, qy4 = 4 * mb_y + qy;
        // One block left or up. The caller passes a neighbour only when mb_x or mb_y is above 0,
        // so this never wraps below zero.
        const size_t px4 = left ? qx4 - 1 : qx4, py4 = left ? qy4 : qy4 - 1;
        bs[k] = motion_edge_strength(*job.motion, px4, py4, qx4, qy4);
        shared = bs[k];
    }
}

struct EdgeFilter {
    std::span<uint8_t> plane;
    size_t stride;
    bool chroma;
    DeblockControls ctl;

    void run(size_t offset, bool vertical, const std::array<uint8_t, 4>& bs, int qp_p, int qp_q) const {
        // All four segments at 0 need no filtering.
        if ((bs[0] | bs[1] | bs[2] | bs[3]) == 0) return;
        // Rounds the average up: QPs 30 and 33 give 32.
        const int qp_av = (qp_p + qp_q + 1) >> 1;
        // indexA is clamped to the table range: an average of 50 with an offset of +4 gives 51.
        const int index_a = std::clamp(qp_av + ctl.filter_offset_a, 0, 51);
        const int index_b = std::clamp(qp_av + ctl.filter_offset_b, 0, 51);
        const int alpha = tables::kAlpha[index_a], beta = tables::kBeta[index_b];
        // For a vertical edge, the samples across the edge are adjacent and the lines step by the
        // stride; for a horizontal edge it is the other way round.
        const size_t across = vertical ? 1 : stride, along = vertical ? stride : 1;
        if (chroma) deblock_simd::filter_chroma_edge(plane, offset, across, along, bs, alpha, beta, index_a);
        else deblock_simd::filter_luma_edge(plane, offset, across, along, bs, alpha, beta, index_a);
    }
};

// Component 0 is luma, 1 is Cb, and any other value is Cr.
int mb_qp(const MbInfo& mb, int component) { return component == 0 ? mb.qp : component == 1 ? mb.qp_cb : mb.qp_cr; }

}  // namespace

// References are stored per 8x8 block, with 2w entries per row, and vectors per 4x4 block, with 4w
// per row. For w = 2 and block (3, 5), the reference index is 1 + 4*2 = 9 and the vector index is
// 3 + 8*5 = 43. A list with a negative ref_idx keeps kNoPicture.
BlockMotion block_motion(const MotionField& f, size_t x4, size_t y4) {
    BlockMotion b;
    const size_t w = f.width_mbs;
    const size_t block8 = (x4 / 2) + 2 * w * (y4 / 2);
    for (int l = 0; l < 2; ++l) {
        if (f.ref_idx[l][block8] < 0) continue;
        b.ref[l] = f.ref_id[l][block8];
        b.mv[l] = f.mv[l][x4 + 4 * w * y4];
    }
    return b;
}

// Compares the picture ids, not the list indices. A different number of used lists gives 1 and
// none on both sides gives 0. One list each compares that single reference and vector. Two lists
// need the same pair of pictures in either order.
uint8_t motion_edge_strength(const MotionField& f, size_t px4, size_t py4, size_t qx4, size_t qy4) {
    const BlockMotion p = block_motion(f, px4, py4), q = block_motion(f, qx4, qy4);
    const int p_used = (p.ref[0] >= 0) + (p.ref[1] >= 0), q_used = (q.ref[0] >= 0) + (q.ref[1] >= 0);
    if (p_used != q_used) return 1;
    if (p_used == 0) return 0;
    if (p_used == 1) {
        const int pl = p.ref[0] >= 0 ? 0 : 1, ql = q.ref[0] >= 0 ? 0 : 1;
        // The bool converts to 1 or 0.
        return p.ref[pl] != q.ref[ql] || differ(p.mv[pl], q.mv[ql]);
    }
    const bool same_pair = (p.ref[0] == q.ref[0] && p.ref[1] == q.ref[1]) || (p.ref[0] == q.ref[1] && p.ref[1] == q.ref[0]);
    if (!same_pair) return 1;
    // With two distinct pictures, the matching picture fixes which vectors are compared.
    if (p.ref[0] != p.ref[1]) {
        if (p.ref[0] == q.ref[0]) return differ(p.mv[0], q.mv[0]) || differ(p.mv[1], q.mv[1]);
        return differ(p.mv[0], q.mv[1]) || differ(p.mv[1], q.mv[0]);
    }
    // When both lists point at one picture, either pairing of the vectors being close enough gives
    // 0.
    const bool straight = !differ(p.mv[0], q.mv[0]) && !differ(p.mv[1], q.mv[1]);
    const bool crossed = !differ(p.mv[0], q.mv[1]) && !differ(p.mv[1], q.mv[0]);
    return straight || crossed ? 0 : 1;
}

void filter_plane(DeblockJob& job, size_t index) {
    DeblockJob::Slot& slot = job.slots[index];
    std::span<uint8_t> plane;
    {
        std::lock_guard guard(slot.lock);
        // Emptying the slot under the lock means only the first call filters the plane; any other
        // call for the same slot sees an empty span and returns.
        plane = std::exchange(slot.plane, {});
    }
    if (plane.empty()) return;
    const int c = slot.component;
    const size_t stride = job.strides[static_cast<size_t>(c)];
    const size_t w = job.width_mbs;
    for (size_t a = 0; a < w * job.height_mbs; ++a) {
        const size_t mb_x = a % w, mb_y = a / w;
        const MbInfo& m = job.mb_info[a];
        const uint16_t s = m.slice_number;
        // Slice number 0, or a number with no entry in slice_controls, leaves the macroblock
        // unfiltered.
        if (s == 0 || s > job.slice_controls.size()) continue;
        const DeblockControls ctl = job.slice_controls[s - 1];
        if (ctl.disable_deblocking_filter_idc == 1) continue;
        // A neighbour must belong to a slice. With idc 2, it must also belong to this macroblock's
        // own slice.
        const auto may_filter = [&](const MbInfo& n) {
            return n.slice_number != 0 && (ctl.disable_deblocking_filter_idc != 2 || n.slice_number == s);
        };
        // At the picture's border there is no neighbour, so border edges are never filtered.
        const MbInfo* left = mb_x > 0 ? &job.mb_info[a - 1] : nullptr;
        const MbInfo* top = mb_y > 0 ? &job.mb_info[a - w] : nullptr;
        const bool filter_left = left && may_filter(*left);
        const bool filter_top = top && may_filter(*top);
        MbEdges e;
        internal_strengths(job, m, mb_x, mb_y, c != 0, e);
        if (filter_left) edge_strengths(job, m, *left, mb_x, mb_y, true, e.vertical[0]);
        if (filter_top) edge_strengths(job, m, *top, mb_x, mb_y, false, e.horizontal[0]);

        const EdgeFilter f{plane, stride, c != 0, ctl};
        const int qp = mb_qp(m, c);
        if (c == 0) {
            // Luma has 16 samples per macroblock: macroblock (2, 1) with stride 64 starts at 16*64
            // + 32 = 1056.
            const size_t o = 16 * mb_y * stride + 16 * mb_x;
            // The left edge uses the neighbour's QP for p and this macroblock's QP for q; internal
            // edges use this macroblock's QP on both sides.
            if (filter_left) f.run(o, true, e.vertical[0], mb_qp(*left, c), qp);
            for (size_t edge = 1; edge < 4; ++edge) f.run(o + 4 * edge, true, e.vertical[edge], qp, qp);
            if (filter_top) f.run(o, false, e.horizontal[0], mb_qp(*top, c), qp);
            for (size_t edge = 1; edge < 4; ++edge) f.run(o + 4 * edge * stride, false, e.horizontal[edge], qp, qp);
        } else {
            // Chroma has 8 samples per macroblock. Its single internal edge, 4 samples in, takes
            // the strengths of edge 2.
            const size_t o = 8 * mb_y * stride + 8 * mb_x;
            if (filter_left) f.run(o, true, e.vertical[0], mb_qp(*left, c), qp);
            f.run(o + 4, true, e.vertical[2], qp, qp);
            if (filter_top) f.run(o, false, e.horizontal[0], mb_qp(*top, c), qp);
            f.run(o + 4 * stride, false, e.horizontal[2], qp, qp);
        }
    }
}

}  // namespace slx::h264::deblock

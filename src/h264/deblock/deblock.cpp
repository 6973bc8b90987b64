#include "h264/deblock/deblock.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "h264/dsp/kernels.hpp"
#include "h264/tables.hpp"

namespace slx::h264::deblock {

namespace {

// The vector of a list is 0 when its ref_idx is -1, so equal motion compares equal.
struct BlockMotion {
    int32_t ref[2] = {no_picture, no_picture};
    MotionField::Mv mv[2];
    bool operator==(const BlockMotion&) const = default;
};

// The motion of 4x4 block (x4, y4) of the picture.
BlockMotion read_block(const MotionField& f, size_t x4, size_t y4) {
    BlockMotion b;
    const size_t w = f.width_mbs;
    const size_t block8 = (x4 / 2) + 2 * w * (y4 / 2);
    for (size_t l = 0; l < 2; ++l) {
        if (f.ref_idx[l][block8] < 0) continue;
        b.ref[l] = f.ref_id[l][block8];
        b.mv[l] = f.mv[l][x4 + 4 * w * y4];
    }
    return b;
}

bool differ(const MotionField::Mv& a, const MotionField::Mv& b) {
    return std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4;
}

uint8_t motion_strength(const BlockMotion& p, const BlockMotion& q) {
    if (p == q) return 0;  // the common case: one partition on both sides
    const int p_used = (p.ref[0] >= 0) + (p.ref[1] >= 0), q_used = (q.ref[0] >= 0) + (q.ref[1] >= 0);
    if (p_used != q_used) return 1;
    if (p_used == 0) return 0;
    if (p_used == 1) {
        const int pl = p.ref[0] >= 0 ? 0 : 1, ql = q.ref[0] >= 0 ? 0 : 1;
        return p.ref[pl] != q.ref[ql] || differ(p.mv[pl], q.mv[ql]);
    }
    const bool same_pair =
        (p.ref[0] == q.ref[0] && p.ref[1] == q.ref[1]) || (p.ref[0] == q.ref[1] && p.ref[1] == q.ref[0]);
    if (!same_pair) return 1;
    if (p.ref[0] != p.ref[1]) {
        if (p.ref[0] == q.ref[0]) return differ(p.mv[0], q.mv[0]) || differ(p.mv[1], q.mv[1]);
        return differ(p.mv[0], q.mv[1]) || differ(p.mv[1], q.mv[0]);
    }
    const bool straight = !differ(p.mv[0], q.mv[0]) && !differ(p.mv[1], q.mv[1]);
    const bool crossed = !differ(p.mv[0], q.mv[1]) && !differ(p.mv[1], q.mv[0]);
    return straight || crossed ? 0 : 1;
}

// The motion of an inter macroblock's 16 blocks in raster order; with
// uniform motion only the first is read, as every block equals it.
struct MbMotion {
    std::array<BlockMotion, 16> blocks;
    bool uniform;

    void read(const MotionField& f, const MbInfo& m, size_t mb_x, size_t mb_y) {
        uniform = m.flags & MbUniformMotion;
        if (uniform) {
            blocks[0] = read_block(f, 4 * mb_x, 4 * mb_y);
            return;
        }
        // Each 8x8 block's references are read once.
        const size_t w = f.width_mbs;
        for (size_t l = 0; l < 2; ++l)
            for (size_t q = 0; q < 4; ++q) {
                const size_t block8 = 2 * mb_x + q % 2 + 2 * w * (2 * mb_y + q / 2);
                const bool used = f.ref_idx[l][block8] >= 0;
                const int32_t ref = used ? f.ref_id[l][block8] : no_picture;
                for (size_t i = 0; i < 4; ++i) {
                    const size_t x = 2 * (q % 2) + i % 2, y = 2 * (q / 2) + i / 2;
                    blocks[x + 4 * y].ref[l] = ref;
                    blocks[x + 4 * y].mv[l] = used ? f.mv[l][4 * mb_x + x + 4 * w * (4 * mb_y + y)] : MotionField::Mv{};
                }
            }
    }
    const BlockMotion& at(int i) const { return blocks[uniform ? 0 : static_cast<size_t>(i)]; }
};

// The internal edges 1..3 (only 2 with the 8x8 transform) of an intra macroblock.
void intra_internal_strengths(const MbInfo& m, MbEdges& e) {
    const int step = (m.flags & MbTransform8x8) ? 2 : 1;
    for (int edge = step; edge < 4; edge += step) {
        e.vertical[edge].fill(3);
        e.horizontal[edge].fill(3);
    }
}

// The internal edges of an inter macroblock.
void inter_internal_strengths(const MbInfo& m, const MbMotion& motion, MbEdges& e) {
    // Blocks of one motion compare equal, so only the coefficients count.
    if (motion.uniform && m.nonzero_luma == 0) return;
    const auto coded = [&](int i) { return (m.nonzero_luma >> i) & 1; };
    const auto strength = [&](int p, int q) -> uint8_t {
        if (coded(p) || coded(q)) return 2;
        return motion.uniform ? 0 : motion_strength(motion.at(p), motion.at(q));
    };
    const int step = (m.flags & MbTransform8x8) ? 2 : 1;
    for (int edge = step; edge < 4; edge += step)
        for (int k = 0; k < 4; ++k) {
            e.vertical[edge][k] = strength(4 * k + edge - 1, 4 * k + edge);
            e.horizontal[edge][k] = strength(4 * (edge - 1) + k, 4 * edge + k);
        }
}

// The strengths of the left (vertical) or top edge of inter macroblock m
// against neighbour n, whose motion is given when it has already been read.
void edge_strengths(const MotionField& f, const MbInfo& m, const MbMotion& motion, const MbInfo& n,
                    const MbMotion* n_motion, size_t mb_x, size_t mb_y, bool left, std::array<uint8_t, 4>& bs) {
    if (n.flags & MbIntra) {
        bs.fill(4);
        return;
    }
    const bool uniform = motion.uniform && (n.flags & MbUniformMotion);
    std::optional<BlockMotion> n_uniform;
    const auto p_block = [&](int px, int py) {
        if (n_motion) return n_motion->at(px + 4 * py);
        const size_t px4 = 4 * mb_x + px - (left ? 4 : 0), py4 = 4 * mb_y + py - (left ? 0 : 4);
        if (!(n.flags & MbUniformMotion)) return read_block(f, px4, py4);
        if (!n_uniform) n_uniform = read_block(f, px4, py4);
        return *n_uniform;
    };
    int shared = -1;
    for (int k = 0; k < 4; ++k) {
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
        bs[k] = motion_strength(p_block(px, py), motion.at(qx + 4 * qy));
        shared = bs[k];
    }
}

bool any(const std::array<uint8_t, 4>& bs) { return (bs[0] | bs[1] | bs[2] | bs[3]) != 0; }

struct EdgeFilter {
    std::span<uint8_t> plane;
    size_t stride;
    bool chroma;
    DeblockControls ctl;

    void run(size_t offset, bool vertical, const std::array<uint8_t, 4>& bs, int qp_p, int qp_q) const {
        const int qp_av = (qp_p + qp_q + 1) >> 1;
        const int index_a = std::clamp(qp_av + ctl.filter_offset_a, 0, 51);
        const int index_b = std::clamp(qp_av + ctl.filter_offset_b, 0, 51);
        const int alpha = tables::alpha_table[index_a], beta = tables::beta_table[index_b];
        const size_t across = vertical ? 1 : stride, along = vertical ? stride : 1;
        if (chroma) kernels().filter_chroma_edge(plane, offset, across, along, bs, alpha, beta, index_a);
        else kernels().filter_luma_edge(plane, offset, across, along, bs, alpha, beta, index_a);
    }
};

int mb_qp(const MbInfo& mb, int component) { return component == 0 ? mb.qp : component == 1 ? mb.qp_cb : mb.qp_cr; }

}  // namespace

uint8_t motion_edge_strength(const MotionField& f, size_t px4, size_t py4, size_t qx4, size_t qy4) {
    return motion_strength(read_block(f, px4, py4), read_block(f, qx4, qy4));
}

void find_strengths(DeblockJob& job, size_t first_row, size_t rows) {
    const size_t w = job.width_mbs;
    // The motion of this macroblock and of the one before, its left neighbour.
    std::array<MbMotion, 2> motions;
    const MbMotion* previous = nullptr;
    for (size_t a = first_row * w; a < (first_row + rows) * w; ++a) {
        const MbMotion* left_motion = std::exchange(previous, nullptr);
        MbEdges& e = job.edges[a];
        e.filtered = 0;
        const MbInfo& m = job.mb_info[a];
        const uint16_t s = m.slice_number;
        if (s == 0 || s > job.slice_controls.size()) continue;
        const uint8_t idc = job.slice_controls[s - 1].disable_deblocking_filter_idc;
        if (idc == 1) continue;
        const auto may_filter = [&](const MbInfo& n) {
            return n.slice_number != 0 && (idc != 2 || n.slice_number == s);
        };
        const size_t mb_x = a % w, mb_y = a / w;
        e.vertical = {};
        e.horizontal = {};
        const MbInfo* left = mb_x > 0 && may_filter(job.mb_info[a - 1]) ? &job.mb_info[a - 1] : nullptr;
        const MbInfo* top = mb_y > 0 && may_filter(job.mb_info[a - w]) ? &job.mb_info[a - w] : nullptr;
        if (m.flags & MbIntra) {
            intra_internal_strengths(m, e);
            if (left) e.vertical[0].fill(4);
            if (top) e.horizontal[0].fill(4);
        } else {
            MbMotion& motion = motions[a % 2];
            motion.read(*job.motion, m, mb_x, mb_y);
            previous = mb_x + 1 < w ? &motion : nullptr;
            inter_internal_strengths(m, motion, e);
            if (left) edge_strengths(*job.motion, m, motion, *left, left_motion, mb_x, mb_y, true, e.vertical[0]);
            if (top) edge_strengths(*job.motion, m, motion, *top, nullptr, mb_x, mb_y, false, e.horizontal[0]);
        }
        for (size_t edge = 0; edge < 4; ++edge)
            e.filtered |=
                static_cast<uint8_t>((any(e.vertical[edge]) << edge) | (any(e.horizontal[edge]) << (4 + edge)));
    }
}

void filter_plane(DeblockJob& job, size_t index) {
    DeblockJob::Slot& slot = job.slots[index];
    std::span<uint8_t> plane;
    {
        std::lock_guard guard(slot.lock);
        plane = std::exchange(slot.plane, {});
    }
    if (plane.empty()) return;
    const int c = slot.component;
    const size_t stride = job.strides[static_cast<size_t>(c)];
    const size_t w = job.width_mbs;
    // Chroma has only the edges 0 and 2 of each direction.
    const uint8_t edges_of_plane = c == 0 ? 0xFF : 0x55;
    for (size_t a = 0; a < w * job.height_mbs; ++a) {
        const MbEdges& e = job.edges[a];
        const unsigned todo = e.filtered & edges_of_plane;
        if (todo == 0) continue;
        const size_t mb_x = a % w, mb_y = a / w;
        const MbInfo& m = job.mb_info[a];
        const EdgeFilter f{plane, stride, c != 0, job.slice_controls[m.slice_number - 1]};
        const int qp = mb_qp(m, c);
        const size_t size = c == 0 ? 16 : 8, spacing = c == 0 ? 4 : 2;
        const size_t o = size * (mb_y * stride + mb_x);
        for (size_t edge = 0; edge < 4; ++edge)
            if (todo & (1u << edge))
                f.run(o + spacing * edge, true, e.vertical[edge], edge == 0 ? mb_qp(job.mb_info[a - 1], c) : qp, qp);
        for (size_t edge = 0; edge < 4; ++edge)
            if (todo & (16u << edge))
                f.run(o + spacing * edge * stride, false, e.horizontal[edge],
                      edge == 0 ? mb_qp(job.mb_info[a - w], c) : qp, qp);
    }
}

}  // namespace slx::h264::deblock

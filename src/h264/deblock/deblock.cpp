/*
 * Finds boundary strengths per macroblock, then filters the luma and chroma planes with them.
 * find_strengths walks a band of rows and uses the slice controls to decide which neighbours an
 * edge may be filtered against. For each macroblock it stores the bS arrays, a mask of edges with
 * non-zero bS, and the QPs and slice number. filter_luma and filter_chroma read only those
 * entries, take alpha, beta and indexA from per-slice tables built once per call, and pass each
 * edge to the kernels. Every strength must be found before either plane job runs.
 */
#include "h264/deblock/deblock.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "h264/dsp/block_motion.hpp"
#include "h264/dsp/kernels.hpp"
#include "h264/tables.hpp"

namespace slx::h264::deblock {

namespace {

// The internal edges 1..3 (only 2 with the 8x8 transform) of an intra macroblock.
void intra_internal_strengths(const MbInfo& m, MbEdges& e) {
    // The 8x8 transform has no 4x4 edges inside its blocks, so only the middle edge 2 gets bS 3.
    const int step = (m.flags & MbTransform8x8) ? 2 : 1;
    for (int edge = step; edge < 4; edge += step) {
        e.vertical[edge].fill(3);
        e.horizontal[edge].fill(3);
    }
}

// A slice's thresholds by the average QP of an edge, found once per
// picture rather than for every edge.
using ThresholdsByQp = std::array<EdgeThresholds, 52>;

std::vector<ThresholdsByQp> thresholds_by_slice(const DeblockJob& job) {
    std::vector<ThresholdsByQp> by_slice(job.slice_controls.size());
    for (size_t s = 0; s < by_slice.size(); ++s) {
        const DeblockControls& ctl = job.slice_controls[s];
        for (int qp_av = 0; qp_av < 52; ++qp_av) {
            // indexA and indexB are clamped separately, so qp_av 30 with offset_a 2 gives indexA
            // 32. index_a is kept because the kernels derive tC0 from it.
            const int index_a = std::clamp(qp_av + ctl.filter_offset_a, 0, 51);
            const int index_b = std::clamp(qp_av + ctl.filter_offset_b, 0, 51);
            by_slice[s][static_cast<size_t>(qp_av)] = {tables::alpha_table[index_a], tables::beta_table[index_b],
                                                       index_a};
        }
    }
    return by_slice;
}

EdgeThresholds thresholds(int qp_p, int qp_q, const ThresholdsByQp& by_qp) {
    // This is the rounded mean of the two QPs, so 30 and 33 give 32, capped at 51 to stay in the
    // table.
    return by_qp[static_cast<size_t>(std::min((qp_p + qp_q + 1) >> 1, 51))];
}

void filter_luma(const DeblockJob& job, std::span<uint8_t> plane) {
    const Kernels& k = kernels();
    const size_t stride = job.strides[0], w = job.width_mbs;
    const std::vector<ThresholdsByQp> by_slice = thresholds_by_slice(job);
    for (size_t mb_y = 0; mb_y < job.height_mbs; ++mb_y)
        for (size_t mb_x = 0; mb_x < w; ++mb_x) {
            const size_t a = mb_y * w + mb_x;
            const MbEdges& e = job.edges[a];
            const unsigned todo = e.filtered;
            // An undecoded macroblock, one in an unknown slice, or one with idc 1 keeps filtered
            // at 0, so slice_number is at least 1 past this point.
            if (todo == 0) continue;
            const ThresholdsByQp& ctl = by_slice[e.slice_number - 1];
            const EdgeThresholds inner = thresholds(e.qp, e.qp, ctl);
            const size_t o = 16 * (mb_y * stride + mb_x);
            const auto edge = [&](size_t offset, const std::array<uint8_t, 4>& bs, const EdgeThresholds& t) {
                k.filter_luma_edge(plane, offset, stride, 1, bs, t.alpha, t.beta, t.index_a);
            };
            // a - 1 is read whenever bit 0 is set, so find_strengths may set that bit only when a
            // left neighbour exists; bit 4 and a - w follow the same rule. The macroblock edge
            // averages in the neighbour's QP, while the inner edges use the macroblock's own.
            if (todo & 0xF)
                k.filter_luma_vertical_edges(plane, o, stride, e.vertical,
                                             {todo & 1 ? thresholds(job.edges[a - 1].qp, e.qp, ctl) : inner, inner});
            // The horizontal edges read samples the vertical ones just wrote, so they must run
            // after them.
            if (todo & 16) edge(o, e.horizontal[0], thresholds(job.edges[a - w].qp, e.qp, ctl));
            for (size_t i = 1; i < 4; ++i)
                if (todo & (16u << i)) edge(o + 4 * i * stride, e.horizontal[i], inner);
        }
}

// Both chroma planes, or the one of them given (the other empty). Chroma
// has the luma edges 0 and 2 of each direction, with their bS.
void filter_chroma(const DeblockJob& job, std::span<uint8_t> cb, std::span<uint8_t> cr) {
    const Kernels& k = kernels();
    // One kernel call covers both planes only when both are given and share a stride. Otherwise
    // each plane is filtered alone, with its own thresholds.
    const bool pair = !cb.empty() && !cr.empty() && job.strides[1] == job.strides[2];
    const size_t stride = job.strides[cb.empty() ? 2 : 1], w = job.width_mbs;
    const std::vector<ThresholdsByQp> by_slice = thresholds_by_slice(job);
    const auto edge = [&](size_t offset, bool vertical, const std::array<uint8_t, 4>& bs,
                          const std::array<EdgeThresholds, 2>& t) {
        const size_t across = vertical ? 1 : stride, along = vertical ? stride : 1;
        if (pair) {
            k.filter_chroma_edges(cb, cr, offset, across, along, bs, t);
            return;
        }
        if (!cb.empty()) k.filter_chroma_edge(cb, offset, across, along, bs, t[0].alpha, t[0].beta, t[0].index_a);
        if (!cr.empty()) k.filter_chroma_edge(cr, offset, across, along, bs, t[1].alpha, t[1].beta, t[1].index_a);
    };
    // Each chroma plane has its own QP, so its thresholds are looked up separately.
    const auto both = [](const MbEdges& p, const MbEdges& q, const ThresholdsByQp& ctl) {
        return std::array{thresholds(p.qp_cb, q.qp_cb, ctl), thresholds(p.qp_cr, q.qp_cr, ctl)};
    };
    for (size_t mb_y = 0; mb_y < job.height_mbs; ++mb_y)
        for (size_t mb_x = 0; mb_x < w; ++mb_x) {
            const size_t a = mb_y * w + mb_x;
            const MbEdges& e = job.edges[a];
            // 0x55 keeps bits 0, 2, 4 and 6, which are luma edges 0 and 2 in each direction. These
            // fall on chroma edges 0 and 4 of the 8-sample macroblock.
            const unsigned todo = e.filtered & 0x55;
            if (todo == 0) continue;
            const ThresholdsByQp& ctl = by_slice[e.slice_number - 1];
            const size_t o = 8 * (mb_y * stride + mb_x);
            const std::array<EdgeThresholds, 2> inner = both(e, e, ctl);
            if (todo & 1) edge(o, true, e.vertical[0], both(job.edges[a - 1], e, ctl));
            if (todo & 4) edge(o + 4, true, e.vertical[2], inner);
            if (todo & 16) edge(o, false, e.horizontal[0], both(job.edges[a - w], e, ctl));
            if (todo & 64) edge(o + 4 * stride, false, e.horizontal[2], inner);
        }
}

// Luma blocks of a neighbour next to the macroblock: its right column, its bottom row.
constexpr uint16_t left_column = 0x8888, bottom_row = 0xF000;

// A neighbour with one motion and no coefficients in the blocks next to the macroblock.
bool one_motion_uncoded(const MbInfo& n, uint16_t blocks) {
    return (n.flags & MbUniformMotion) && (n.nonzero_luma & blocks) == 0;
}

}  // namespace

uint8_t motion_edge_strength(const MotionField& f, size_t px4, size_t py4, size_t qx4, size_t qy4) {
    return dsp::motion_strength(dsp::block_motion(f, px4, py4), dsp::block_motion(f, qx4, qy4));
}

void find_strengths(DeblockJob& job, size_t first_row, size_t rows) {
    const size_t w = job.width_mbs;
    const Kernels& k = kernels();
    const dsp::MotionView motion(*job.motion);
    // The job's arrays in locals: the byte stores of the edges may alias
    // the job, which the compiler would otherwise read again each time.
    const MbInfo* const mb_info = job.mb_info;
    const std::span<const DeblockControls> controls = job.slice_controls;
    MbEdges* const edges = job.edges.data();
    for (size_t mb_y = first_row; mb_y < first_row + rows; ++mb_y) {
        // The motion of the macroblock before, when it has one motion: its left neighbour's.
        std::optional<dsp::BlockMotion> previous;
        for (size_t mb_x = 0; mb_x < w; ++mb_x) {
            const size_t a = mb_y * w + mb_x;
            // previous is declared per row and holds a single motion only until the next
            // macroblock takes it. So left_motion is set only when the immediate left macroblock
            // took the one-motion path.
            const std::optional<dsp::BlockMotion> left_motion = std::exchange(previous, std::nullopt);
            // Built here and stored once.
            MbEdges e{};
            const MbInfo& m = mb_info[a];
            const uint16_t s = m.slice_number;
            e.qp = m.qp;
            e.qp_cb = m.qp_cb;
            e.qp_cr = m.qp_cr;
            e.slice_number = s;
            // These macroblocks store no edges but keep their QPs, because a neighbour in another
            // slice may still filter the shared edge against them.
            if (s == 0 || s > controls.size() || controls[s - 1].disable_deblocking_filter_idc == 1) {
                edges[a] = e;
                continue;
            }
            const uint8_t idc = controls[s - 1].disable_deblocking_filter_idc;
            const auto may_filter = [&](const MbInfo& n) {
                // A neighbour must be decoded, and under idc 2 it must also be in the same slice.
                return n.slice_number != 0 && (idc != 2 || n.slice_number == s);
            };
            const MbInfo* left = mb_x > 0 && may_filter(mb_info[a - 1]) ? &mb_info[a - 1] : nullptr;
            const MbInfo* top = mb_y > 0 && may_filter(mb_info[a - w]) ? &mb_info[a - w] : nullptr;
            // An intra macroblock on either side of a macroblock edge makes it bS 4.
            const bool left_intra = left && ((left->flags | m.flags) & MbIntra);
            const bool top_intra = top && ((top->flags | m.flags) & MbIntra);
            if (m.flags & MbIntra) {
                intra_internal_strengths(m, e);
                // 0x44 marks edge 2 in both directions and 0xEE marks edges 1 to 3. The macroblock
                // edges are added after the branches.
                e.filtered = (m.flags & MbTransform8x8) ? 0x44 : 0xEE;
            } else if ((m.flags & MbUniformMotion) && m.nonzero_luma == 0 &&
                       (!left || left_intra || one_motion_uncoded(*left, left_column)) &&
                       (!top || top_intra || one_motion_uncoded(*top, bottom_row))) {
                // One motion on each side of the macroblock edges and no coefficients
                // next to them: one comparison per edge, no internal edge.
                const dsp::BlockMotion own = motion.at(4 * mb_x, 4 * mb_y);
                previous = own;
                if (left && !left_intra) {
                    // Without a cached motion this reads the left neighbour's block next to the
                    // edge; one_motion_uncoded has already ensured that neighbour has one motion.
                    const uint8_t bs =
                        dsp::motion_strength(left_motion ? *left_motion : motion.at(4 * mb_x - 1, 4 * mb_y), own);
                    e.vertical[0].fill(bs);
                    // bs is 0 or 1, so this sets bit 0 only for a non-zero edge.
                    e.filtered |= bs;
                }
                if (top && !top_intra) {
                    const uint8_t bs = dsp::motion_strength(motion.at(4 * mb_x, 4 * mb_y - 1), own);
                    e.horizontal[0].fill(bs);
                    e.filtered |= static_cast<uint8_t>(bs << 4);
                }
            } else {
                // Intra neighbours are passed as absent, so the kernel leaves edge 0 for the bS 4
                // set below.
                const StrengthInputs in{.motion = job.motion,
                                        .mb_x = mb_x,
                                        .mb_y = mb_y,
                                        .nonzero = m.nonzero_luma,
                                        .left_nonzero = left ? left->nonzero_luma : uint16_t{0},
                                        .top_nonzero = top ? top->nonzero_luma : uint16_t{0},
                                        .left = left && !left_intra,
                                        .top = top && !top_intra,
                                        .transform_8x8 = (m.flags & MbTransform8x8) != 0,
                                        .uniform = (m.flags & MbUniformMotion) != 0};
                EdgeStrengths bs;
                e.filtered = k.inter_strengths(in, bs);
                static_assert(sizeof(e.vertical) == sizeof(bs.vertical));
                std::memcpy(&e.vertical, bs.vertical.data(), sizeof(e.vertical));
                std::memcpy(&e.horizontal, bs.horizontal.data(), sizeof(e.horizontal));
            }
            // bS 4 replaces whatever a branch put on the macroblock edge. An absent neighbour
            // never makes left_intra or top_intra true.
            if (left_intra) {
                e.vertical[0].fill(4);
                e.filtered |= 1;
            }
            if (top_intra) {
                e.horizontal[0].fill(4);
                e.filtered |= 16;
            }
            // Each iteration writes only edges[a] and reads only records and motion, which is what
            // lets bands of rows run concurrently.
            edges[a] = e;
        }
    }
}

void filter_planes(const DeblockJob& job, DeblockPlanes which) {
    if (which == DeblockPlanes::Luma) {
        if (!job.planes[0].empty()) filter_luma(job, job.planes[0]);
        return;
    }
    // Chroma runs if either plane is given, because filter_chroma handles one empty plane.
    if (!job.planes[1].empty() || !job.planes[2].empty()) filter_chroma(job, job.planes[1], job.planes[2]);
}

}  // namespace slx::h264::deblock

// Motion of a prediction block from its neighbours and from the collocated
// picture: merge candidates and motion vector predictors (H.265 8.5.3.2).

#include <algorithm>
#include <cstdlib>

#include "hevc/decoder/inter.hpp"

namespace slx::hevc::hevc_mv {
namespace {

// The pairs that combined candidates try in turn: entry comb takes list 0 motion from candidate
// l0_cand_idx[comb] and list 1 motion from l1_cand_idx[comb]. With orig candidates only the first
// orig*(orig-1) pairs are used, so two candidates try (0,1) and (1,0); at most four fill all 12.
constexpr uint8_t l0_cand_idx[12] = {0, 1, 0, 2, 1, 2, 0, 3, 1, 3, 2, 3};
constexpr uint8_t l1_cand_idx[12] = {1, 0, 2, 0, 2, 1, 3, 0, 3, 1, 3, 2};

const HevcRefEntry& ref_of(const CtuContext& ctx, int list, int ref_idx) {
    return ctx.refs.list[static_cast<size_t>(list)][static_cast<size_t>(ref_idx)];
}

// Reference indices must match for both lists, but vectors are compared only for lists in use, so
// stale vectors of unused lists never split two candidates.
bool same_motion(const HevcMotion& a, const HevcMotion& b) {
    for (int l = 0; l < 2; ++l) {
        if (a.ref_idx[l] != b.ref_idx[l]) return false;
        if (a.ref_idx[l] >= 0 && !(a.mv[l] == b.mv[l])) return false;
    }
    return true;
}

int16_t clip_mv(int64_t value) { return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767)); }

}  // namespace

// Scales mv by the ratio tb/td of POC distances in fixed point: tx is about 16384/td and factor
// about 256*tb/td, rounded away from zero. td must be nonzero; the callers return the vector
// unscaled where it would be 0. td 2 and tb 1 give tx 8192 and factor 128, so x = 10 becomes (1280
// + 127) >> 8 = 5, and -10 becomes -5.
HevcMv scale_mv(HevcMv mv, int64_t td, int64_t tb) {
    td = std::clamp<int64_t>(td, -128, 127);
    tb = std::clamp<int64_t>(tb, -128, 127);
    const int64_t tx = (16384 + std::abs(td) / 2) / td;
    const int64_t factor = std::clamp<int64_t>((tb * tx + 32) >> 6, -4096, 4095);
    auto scale = [factor](int16_t v) {
        const int64_t product = factor * v;
        const int64_t magnitude = (std::abs(product) + 127) >> 8;
        return clip_mv(product < 0 ? -magnitude : magnitude);
    };
    return {scale(mv.x), scale(mv.y)};
}

namespace {

// The neighbours of one prediction block, with what the availability of each
// shares worked out once: the block's z-scan place, and for merge candidates
// the parallel merge level (H.265 6.4.2).
class Neighbours {
public:
    Neighbours(const CtuContext& ctx, const PredictionBlock& pb, bool merge)
        : pic_(*ctx.pic),
          pb_(pb),
          // Past 31 the shifts of coordinates below 2^31 no longer change.
          merge_level_(merge ? std::min(ctx.pps->log2_parallel_merge_level_minus2 + 2u, 31u) : 0),
          merge_(merge),
          place_(hevc_pic::zscan_place(pic_, pb.x, pb.y)) {}

    // The motion at a neighbouring luma position, or null where that is not
    // available to the block or not inter predicted.
    const HevcMotion* at(int32_t x_nb, int32_t y_nb) const {
        // A merge neighbour in the same parallel merge region as the block is unavailable, so no
        // block of a region needs the motion of another. With regions of 16 (level 4), the block
        // at (20, 8) loses the neighbour (19, 12).
        if (merge_ && (pb_.x >> merge_level_) == (x_nb >> merge_level_) &&
            (pb_.y >> merge_level_) == (y_nb >> merge_level_))
            return nullptr;
        // Positions inside the block's own coding block skip the z-scan test. For the second block
        // of an NxN split (the top right), the bottom-left quarter is decoded after it, so
        // neighbours there are unavailable.
        const bool same_cb =
            x_nb >= pb_.x_cb && x_nb < pb_.x_cb + pb_.n_cb_s && y_nb >= pb_.y_cb && y_nb < pb_.y_cb + pb_.n_cb_s;
        if (!same_cb) {
            if (!hevc_pic::zscan_available(pic_, place_, x_nb, y_nb)) return nullptr;
        } else if (pb_.width * 2 == pb_.n_cb_s && pb_.height * 2 == pb_.n_cb_s && pb_.part_idx == 1 &&
                   pb_.y_cb + pb_.height <= y_nb && pb_.x_cb + pb_.width > x_nb) {
            return nullptr;
        }
        // One entry per 4x4 block: (13, 9) with width4 480 is entry 2*480 + 3.
        const size_t index =
            size_t{static_cast<uint32_t>(y_nb) >> 2} * pic_.width4 + (static_cast<uint32_t>(x_nb) >> 2);
        // Motion entries are read only past this mode check, as the grid's motion is never
        // cleared.
        if (pic_.block_info[index].pred_mode != PredMode::Inter) return nullptr;
        return &pic_.motion[index];
    }

private:
    const HevcPicContext& pic_;
    const PredictionBlock& pb_;
    unsigned merge_level_;
    bool merge_;
    hevc_pic::ZscanPlace place_;
};

}  // namespace

// The neighbour's vector from the same list, or failing that the other, whose reference has the
// target reference's POC; no scaling is done.
std::optional<HevcMv> amvp_unscaled(const CtuContext& ctx, const HevcMotion& nb, int list, int ref_idx) {
    const int32_t target = ref_of(ctx, list, ref_idx).poc;
    for (int l : {list, 1 - list})
        if (nb.ref_idx[l] >= 0 && ref_of(ctx, l, nb.ref_idx[l]).poc == target) return nb.mv[l];
    return std::nullopt;
}

// Takes the first list in use, the same list first, whose reference is long-term exactly when the
// target is. Long-term references, equal POCs, and a reference at the current POC (where td would
// be 0) keep the vector unscaled; otherwise it is scaled by the distance to the target over the
// distance to the neighbour's reference.
std::optional<HevcMv> amvp_scaled(const CtuContext& ctx, const HevcMotion& nb, int list, int ref_idx) {
    const HevcRefEntry& target = ref_of(ctx, list, ref_idx);
    for (int l : {list, 1 - list}) {
        if (nb.ref_idx[l] < 0) continue;
        const HevcRefEntry& ref = ref_of(ctx, l, nb.ref_idx[l]);
        if (ref.long_term != target.long_term) continue;
        if (ref.long_term || ref.poc == target.poc || ref.poc == ctx.refs.poc) return nb.mv[l];
        return scale_mv(nb.mv[l], int64_t{ctx.refs.poc} - ref.poc, int64_t{ctx.refs.poc} - target.poc);
    }
    return std::nullopt;
}

// Needs a collocated picture; temporal_mv checks that before calling.
std::optional<HevcMv> collocated_mv(const CtuContext& ctx, int32_t x, int32_t y, int list, int ref_idx) {
    const HevcPicture* col = ctx.refs.collocated;
    const HevcColMotion* at = col->col_motion_at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    if (!at) return std::nullopt;
    const HevcColMotion& entry = *at;
    if (!(entry.flags & (col_flag::pred_l0 | col_flag::pred_l1))) return std::nullopt;
    int list_col;
    // With one list in use that list is taken. With both, the target's list when no reference
    // follows the current picture, else list 1 when collocated_from_l0_flag is set and list 0 when
    // it is clear.
    if (!(entry.flags & col_flag::pred_l0)) list_col = 1;
    else if (!(entry.flags & col_flag::pred_l1)) list_col = 0;
    else list_col = ctx.refs.no_backward_pred ? list : (ctx.header->collocated_from_l0_flag ? 1 : 0);
    const bool col_long_term = entry.flags & (list_col ? col_flag::long_term_l1 : col_flag::long_term_l0);
    const HevcRefEntry& target = ref_of(ctx, list, ref_idx);
    if (col_long_term != target.long_term) return std::nullopt;
    const HevcMv mv = entry.mv[list_col];
    const int64_t col_diff = int64_t{col->poc} - entry.ref_poc[list_col];
    const int64_t curr_diff = int64_t{ctx.refs.poc} - target.poc;
    // col_diff 0 returns the vector unscaled, which keeps scale_mv's td nonzero.
    if (target.long_term || col_diff == 0 || col_diff == curr_diff) return mv;
    return scale_mv(mv, col_diff, curr_diff);
}

// Tries the position just below and right of the block first, only inside the picture and in the
// CTB row of the block's top; otherwise, or where it gives nothing, the block's centre. With
// 64-sample CTBs a block at y 48 and 16 high reaches y 64, in the next CTB row, so only the centre
// is used.
std::optional<HevcMv> temporal_mv(const CtuContext& ctx, const PredictionBlock& pb, int list, int ref_idx) {
    if (!ctx.header->slice_temporal_mvp_enabled_flag || !ctx.refs.collocated) return std::nullopt;
    const int32_t x_br = pb.x + pb.width;
    const int32_t y_br = pb.y + pb.height;
    const unsigned ctb_log2 = ctx.sps->log2_ctb_size;
    if ((pb.y >> ctb_log2) == (y_br >> ctb_log2) && y_br < static_cast<int32_t>(ctx.pic->height) &&
        x_br < static_cast<int32_t>(ctx.pic->width)) {
        if (auto mv = collocated_mv(ctx, x_br, y_br, list, ref_idx)) return mv;
    }
    return collocated_mv(ctx, pb.x + (pb.width >> 1), pb.y + (pb.height >> 1), list, ref_idx);
}

// Builds candidates in order (spatial, temporal, combined, zero) and returns as soon as merge_idx
// is filled, so later groups are worked out only when needed. chosen keeps only list 0 of a
// bi-predictive candidate for 8x4 and 4x8 blocks, judged by the block's own size, not the shared
// 8x8 one.
HevcMotion merge_motion(const CtuContext& ctx, const PredictionBlock& block, unsigned merge_idx) {
    PredictionBlock pb = block;
    // With a merge level above 4 and an 8x8 coding block, each partition derives the candidates of
    // the whole coding block as one 2Nx2N block.
    if (ctx.pps->log2_parallel_merge_level_minus2 > 0 && pb.n_cb_s == 8) {
        pb.x = pb.x_cb;
        pb.y = pb.y_cb;
        pb.width = pb.height = 8;
        pb.part_idx = 0;
        pb.part_mode = PartMode::Part2Nx2N;
    }
    const HevcSliceHeader& header = *ctx.header;
    const bool b_slice = header.slice_type == SliceType::B;
    const unsigned max_cand = 5u - header.five_minus_max_num_merge_cand;
    HevcMotion list[6];
    unsigned n = 0;
    auto chosen = [&]() {
        HevcMotion motion = list[merge_idx];
        if (motion.ref_idx[0] >= 0 && motion.ref_idx[1] >= 0 && block.width + block.height == 12) {
            motion.ref_idx[1] = -1;
            motion.mv[1] = {};
        }
        return motion;
    };

    // Spatial candidates. Pruning compares with the neighbours' motion even
    // where that neighbour was itself pruned.
    const Neighbours neighbours(ctx, pb, true);
    // The second block of a vertical split would take A1 from the first block of its own coding
    // block, and that of a horizontal split B1, so those candidates are skipped.
    const bool second = pb.part_idx == 1;
    const PartMode mode = pb.part_mode;
    const HevcMotion* a1 = nullptr;
    const HevcMotion* b1_motion = nullptr;
    if (!(second && (mode == PartMode::PartNx2N || mode == PartMode::PartnLx2N || mode == PartMode::PartnRx2N)))
        a1 = neighbours.at(pb.x - 1, pb.y + pb.height - 1);
    if (!(second && (mode == PartMode::Part2NxN || mode == PartMode::Part2NxnU || mode == PartMode::Part2NxnD)))
        b1_motion = neighbours.at(pb.x + pb.width - 1, pb.y - 1);
    auto equal = [](const HevcMotion* a, const HevcMotion* b) { return a && b && same_motion(*a, *b); };
    const HevcMotion* b1 = equal(b1_motion, a1) ? nullptr : b1_motion;
    const HevcMotion* b0 = neighbours.at(pb.x + pb.width, pb.y - 1);
    if (equal(b0, b1_motion)) b0 = nullptr;
    const HevcMotion* a0 = neighbours.at(pb.x - 1, pb.y + pb.height);
    if (equal(a0, a1)) a0 = nullptr;
    const HevcMotion* b2 = nullptr;
    // B2 is looked at only when one of the other four is missing, and is pruned against A1 and B1.
    if (!(a1 && b1 && b0 && a0)) {
        b2 = neighbours.at(pb.x - 1, pb.y - 1);
        if (equal(b2, a1) || equal(b2, b1_motion)) b2 = nullptr;
    }
    // Candidates enter in the order A1, B1, B0, A0, B2 until max_cand is reached.
    for (const HevcMotion* candidate : {a1, b1, b0, a0, b2}) {
        if (candidate && n < max_cand) list[n++] = *candidate;
        if (n > merge_idx) return chosen();
    }

    // The temporal candidate.
    if (n < max_cand) {
        // The temporal candidate uses reference index 0; list 1 is tried only in B slices, and
        // either list alone gives a uni-predictive candidate.
        const std::optional<HevcMv> t0 = temporal_mv(ctx, pb, 0, 0);
        const std::optional<HevcMv> t1 = b_slice ? temporal_mv(ctx, pb, 1, 0) : std::nullopt;
        if (t0 || t1) {
            HevcMotion& col = list[n++];
            col = HevcMotion{};
            if (t0) col.ref_idx[0] = 0, col.mv[0] = *t0;
            if (t1) col.ref_idx[1] = 0, col.mv[1] = *t1;
            if (n > merge_idx) return chosen();
        }
    }

    // Combined bi-predictive candidates.
    const unsigned orig = n;
    // Pairs are skipped where the first lacks list 0 or the second list 1, or where both halves
    // would use the same POC and vector.
    if (b_slice && orig > 1 && orig < max_cand) {
        for (unsigned comb = 0; comb < orig * (orig - 1) && n < max_cand; ++comb) {
            const HevcMotion& l0 = list[l0_cand_idx[comb]];
            const HevcMotion& l1 = list[l1_cand_idx[comb]];
            if (l0.ref_idx[0] < 0 || l1.ref_idx[1] < 0) continue;
            if (ref_of(ctx, 0, l0.ref_idx[0]).poc == ref_of(ctx, 1, l1.ref_idx[1]).poc && l0.mv[0] == l1.mv[1])
                continue;
            HevcMotion& combined = list[n++];
            combined = HevcMotion{};
            combined.ref_idx[0] = l0.ref_idx[0];
            combined.mv[0] = l0.mv[0];
            combined.ref_idx[1] = l1.ref_idx[1];
            combined.mv[1] = l1.mv[1];
        }
        // Covers the candidates the loop added.
        if (n > merge_idx) return chosen();
    }

    // Zero candidates.
    const int num_ref_idx = b_slice ? std::min(ctx.refs.count[0], ctx.refs.count[1]) : ctx.refs.count[0];
    // Reference indices count up while below num_ref_idx and then stay 0: a P slice with 2
    // references needing three zero candidates gets 0, 1, 0. B slices use the same index in both
    // lists, bounded by the shorter list.
    for (int zero = 0; n <= merge_idx; ++zero) {
        HevcMotion& candidate = list[n++];
        candidate = HevcMotion{};
        const auto ref = static_cast<int8_t>(zero < num_ref_idx ? zero : 0);
        candidate.ref_idx[0] = ref;
        if (b_slice) candidate.ref_idx[1] = ref;
    }
    return chosen();
}

// A comes from below-left then left, trying the unscaled test on both before the scaled one. B
// comes from above-right, above and above-left, unscaled only. Where neither A position is
// available, B's unscaled vector moves to A and B is searched again with scaling.
HevcMv predict_mv(const CtuContext& ctx, const PredictionBlock& pb, int list, int ref_idx, unsigned mvp_flag) {
    const Neighbours neighbours(ctx, pb, false);
    const HevcMotion* const a[2] = {neighbours.at(pb.x - 1, pb.y + pb.height),
                                    neighbours.at(pb.x - 1, pb.y + pb.height - 1)};
    const bool is_scaled = a[0] || a[1];
    std::optional<HevcMv> mv_a;
    for (const HevcMotion* nb : a)
        if (!mv_a && nb) mv_a = amvp_unscaled(ctx, *nb, list, ref_idx);
    for (const HevcMotion* nb : a)
        if (!mv_a && nb) mv_a = amvp_scaled(ctx, *nb, list, ref_idx);

    const HevcMotion* const b[3] = {neighbours.at(pb.x + pb.width, pb.y - 1),
                                    neighbours.at(pb.x + pb.width - 1, pb.y - 1), neighbours.at(pb.x - 1, pb.y - 1)};
    std::optional<HevcMv> mv_b;
    for (const HevcMotion* nb : b)
        if (!mv_b && nb) mv_b = amvp_unscaled(ctx, *nb, list, ref_idx);
    if (!is_scaled) {
        if (mv_b) mv_a = mv_b;
        mv_b.reset();
        for (const HevcMotion* nb : b)
            if (!mv_b && nb) mv_b = amvp_scaled(ctx, *nb, list, ref_idx);
    }

    // Zeroed, so a predictor that no step finds is the zero vector.
    HevcMv candidates[2] = {};
    unsigned n = 0;
    if (mv_a) candidates[n++] = *mv_a;
    // A B equal to A is dropped, so the temporal candidate, tried only with fewer than two, can
    // fill its slot.
    if (mv_b && !(mv_a && *mv_a == *mv_b)) candidates[n++] = *mv_b;
    if (n < 2) {
        if (auto col = temporal_mv(ctx, pb, list, ref_idx)) candidates[n++] = *col;
    }
    return candidates[mvp_flag & 1];
}

}  // namespace slx::hevc::hevc_mv

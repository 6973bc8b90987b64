// The prediction_unit syntax and the storage of a block's motion.

#include <algorithm>

#include "hevc/cabac/contexts.hpp"
#include "hevc/decoder/inter.hpp"

namespace slx::hevc::hevc_inter {
namespace {

enum class InterPred : uint8_t { L0 = 0, L1 = 1, Bi = 2 };

unsigned read_merge_idx(CtuContext& ctx) {
    // With five_minus_max_num_merge_cand 2 there are 3 candidates, indices 0 to 2; with one
    // candidate nothing is read.
    const unsigned max_cand = 5u - ctx.header->five_minus_max_num_merge_cand;
    if (max_cand <= 1) return 0;
    unsigned idx = 0;
    // Only the first bin is context coded; the rest are bypass bins of a truncated unary code, so
    // with 3 candidates the bins 1 1 give 2 without a third bin.
    if (!hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::merge_idx])) return 0;
    idx = 1;
    while (idx < max_cand - 1 && hevc_cabac::decode_bypass(ctx.engine)) ++idx;
    return idx;
}

InterPred read_inter_pred_idc(CtuContext& ctx, const PredictionBlock& pb) {
    // Width plus height of 12 means an 8x4 or 4x8 block, which cannot be bi-predicted, so the
    // first bin is skipped; otherwise its context depends on the coding tree depth.
    if (pb.width + pb.height != 12 &&
        hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::inter_pred_idc + ctx.ct_depth]))
        return InterPred::Bi;
    // The bin choosing L1 over L0 always uses context 4.
    return hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::inter_pred_idc + 4]) ? InterPred::L1
                                                                                          : InterPred::L0;
}

int read_ref_idx(CtuContext& ctx, unsigned active) {
    // With one active reference nothing is coded.
    if (active <= 1) return 0;
    const unsigned max = active - 1;
    unsigned idx = 0;
    while (idx < max) {
        // Truncated unary: the first two bins are context coded, later ones bypass, and reading
        // stops at active - 1.
        const unsigned bin = idx < 2 ? hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::ref_idx + idx])
                                     : hevc_cabac::decode_bypass(ctx.engine);
        if (!bin) break;
        ++idx;
    }
    return static_cast<int>(idx);
}

MediaResult<HevcMv> read_mvd(CtuContext& ctx) {
    // The syntax order is both greater0 flags, then both greater1 flags, then the x and y
    // remainders with their signs.
    const bool greater0_x = hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::abs_mvd_greater0_flag]);
    const bool greater0_y = hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::abs_mvd_greater0_flag]);
    const bool greater1_x =
        greater0_x && hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::abs_mvd_greater1_flag]);
    const bool greater1_y =
        greater0_y && hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::abs_mvd_greater1_flag]);
    const int64_t x = read_mvd_component(ctx.engine, greater0_x, greater1_x);
    const int64_t y = read_mvd_component(ctx.engine, greater0_y, greater1_y);
    // Vectors are stored as int16_t, so a difference beyond that range is rejected.
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767) return fail_invalid("mvd out of range");
    return HevcMv{static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

// The predictor plus the difference, wrapped to 16 bits.
int16_t add_wrapped(int16_t a, int16_t b) {
    // Adding in uint16_t avoids signed overflow: 32767 plus 1 gives -32768.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b)));
}

void store_motion(CtuContext& ctx, const PredictionBlock& pb, HevcMotion& motion) {
    HevcColMotion col;
    for (int l = 0; l < 2; ++l) {
        // A list left unused gets a zero vector and POC, so the stored entry carries no leftover
        // values.
        if (motion.ref_idx[l] < 0) {
            motion.mv[l] = {};
            motion.ref_poc[l] = 0;
            continue;
        }
        const HevcRefEntry& ref = ctx.refs.list[static_cast<size_t>(l)][static_cast<size_t>(motion.ref_idx[l])];
        motion.ref_poc[l] = short_poc(ref.poc);
        col.mv[l] = motion.mv[l];
        col.ref_poc[l] = ref.poc;
        col.flags |= static_cast<uint8_t>((l ? col_flag::pred_l1 : col_flag::pred_l0) |
                                          (ref.long_term ? (l ? col_flag::long_term_l1 : col_flag::long_term_l0) : 0));
    }
    const auto x = static_cast<uint32_t>(pb.x);
    const auto y = static_cast<uint32_t>(pb.y);
    const auto w = static_cast<uint32_t>(pb.width);
    const auto h = static_cast<uint32_t>(pb.height);
    // The first unit's left and top edges are its coding block's, marked there.
    if (pb.part_idx != 0) hevc_ctu::mark_edges(*ctx.pic, x, y, w, h, hevc_ctu::EdgeKind::Prediction);
    HevcPicContext& pic = *ctx.pic;
    const uint32_t bx0 = x >> 2;
    const uint32_t by0 = y >> 2;
    // Clipped to the picture in 4x4 units, so blocks reaching past its edge write only inside it.
    const uint32_t x_end = std::min((x + w) >> 2, pic.width4);
    const uint32_t y_end = std::min((y + h) >> 2, pic.height4);
    if (bx0 >= x_end || by0 >= y_end) return;
    HevcMotion* row = pic.motion.data() + size_t{by0} * pic.width4 + bx0;
    for (uint32_t by = by0; by < y_end; ++by, row += pic.width4) std::fill_n(row, x_end - bx0, motion);
    // The picture keeps the motion of the top-left 4x4 block of each 16x16
    // area, the only blocks a later picture reads.
    HevcPicture& picture = *ctx.picture;
    // Rounding up to a multiple of 4 picks the first 16x16 corner in the block: by0 5 gives 8.
    for (uint32_t by = (by0 + 3) & ~3u; by < y_end; by += 4)
        for (uint32_t bx = (bx0 + 3) & ~3u; bx < x_end; bx += 4)
            picture.motion[size_t{by / 4} * picture.motion_stride + bx / 4] = col;
}

}  // namespace

int64_t read_mvd_component(CabacEngine& engine, bool greater0, bool greater1) {
    if (!greater0) return 0;
    // Exp-Golomb of order 1 after greater1: each prefix one adds 2^k from k 1, then k suffix bits.
    // Prefix 0 gives magnitudes 2 or 3; prefix 1 0 gives value 2 plus 2 bits, magnitudes 4 to 7. k
    // stops at 30.
    int64_t magnitude = 1;
    if (greater1) {
        unsigned k = 1;
        int64_t value = 0;
        while (k < 30 && hevc_cabac::decode_bypass(engine)) {
            value += int64_t{1} << k;
            ++k;
        }
        value += hevc_cabac::decode_bypass_bits(engine, k);
        magnitude = value + 2;
    }
    // The sign bin comes last and is read for any nonzero magnitude.
    return hevc_cabac::decode_bypass(engine) ? -magnitude : magnitude;
}

MediaResult<bool> predict_unit(CtuContext& ctx, const PredictionBlock& pb, bool merge_implied) {
    // When the caller knows the unit is merged, merge_flag is not read.
    const bool merge = merge_implied || hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::merge_flag]);
    HevcMotion motion;
    if (merge) {
        motion = hevc_mv::merge_motion(ctx, pb, read_merge_idx(ctx));
    } else {
        // P slices use only L0.
        const InterPred pred = ctx.header->slice_type == SliceType::B ? read_inter_pred_idc(ctx, pb) : InterPred::L0;
        HevcMv mvd[2] = {};
        unsigned mvp_flag[2] = {};
        for (int l = 0; l < 2; ++l) {
            // Skips the list the unit does not use: L1-only skips list 0, L0-only skips list 1.
            if (pred == (l == 0 ? InterPred::L1 : InterPred::L0)) continue;
            motion.ref_idx[l] = static_cast<int8_t>(read_ref_idx(ctx, ctx.refs.count[static_cast<size_t>(l)]));
            // With mvd_l1_zero_flag a bi-predicted unit's L1 difference stays zero, yet its mvp
            // flag is still read.
            if (!(l == 1 && pred == InterPred::Bi && ctx.header->mvd_l1_zero_flag)) {
                HEVC_TRY(value, read_mvd(ctx));
                mvd[l] = value;
            }
            mvp_flag[l] = hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::mvp_flag]);
        }
        // Predictors are derived only after both lists' syntax is read.
        for (int l = 0; l < 2; ++l) {
            if (motion.ref_idx[l] < 0) continue;
            const HevcMv mvp = hevc_mv::predict_mv(ctx, pb, l, motion.ref_idx[l], mvp_flag[l]);
            motion.mv[l] = {add_wrapped(mvp.x, mvd[l].x), add_wrapped(mvp.y, mvd[l].y)};
        }
    }
    store_motion(ctx, pb, motion);
    HEVC_CHECK(predict_samples(ctx, pb, motion));
    // Gives merge_flag, whether read or implied.
    return merge;
}

}  // namespace slx::hevc::hevc_inter

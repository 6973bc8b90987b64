/*
 * Decodes the motion of inter macroblocks in P and B slices and stores it in the picture's motion
 * field. decode_inter_pred turns mb_type and any sub_mb_types into a Layout of partitions in
 * decoding order. It reads reference indices and then vector differences for each list, runs
 * direct prediction for direct 8x8 blocks, and adds each partition's difference to a median
 * prediction in the motion cache. store_motion then copies that cache into the field. Skipped,
 * direct-16x16 and intra macroblocks write the field directly and bypass the cache.
 * decode_cavlc_inter wraps this with the CAVLC syntax and then reads coded_block_pattern, the
 * transform flag, the QP delta and the residual.
 */
#include "h264/slice/inter_mb.hpp"

#include <algorithm>
#include <cstring>

#include "h264/cavlc/cavlc.hpp"
#include "h264/slice/direct.hpp"
#include "h264/try_read.hpp"

namespace slx::h264 {

namespace {

using Mv = MotionField::Mv;

}  // namespace

namespace inter_mb {

// B_Skip takes direct prediction over all four 8x8 blocks. P_Skip uses list 0 reference 0 with a
// zero vector when either of the first two neighbours is unavailable or is itself reference 0 with
// a zero vector; otherwise it uses their 16x16 median.
H264Result<void> predict_skip(SliceContext& ctx) {
    MbInfo& mb = ctx.current();
    if (ctx.slice_type == SliceB) {
        mb.flags = MbSkipped | MbDirect16x16;
        mb.direct_8x8 = 0xF;
        // predict_direct writes the field itself for all four blocks, so no store_motion follows.
        TRY_READ(uniform, direct::predict_direct(ctx, 0xF));
        if (uniform) mb.flags |= MbUniformMotion;
    } else {
        const auto n = mvpred::macroblock_neighbours(ctx, 0);
        Mv mv{};
        const auto zero_ref0 = [](const NeighbourMotion& m) { return m.ref_idx == 0 && m.mv == Mv{}; };
        if (n[0].available && n[1].available && !zero_ref0(n[0]) && !zero_ref0(n[1]))
            mv = mvpred::median(n, 0, mvpred::Shape::Other, 0);
        store_uniform_motion(ctx, 0, 0, mv);
        mb.flags = MbSkipped | MbUniformMotion;
    }
    // No mb_qp_delta is coded for a skipped macroblock, so the flag is cleared for the next one.
    slice::store_mb_qp(ctx);
    slice::flush_coefficients(ctx);
    ctx.prev_qp_delta_nonzero = false;
    return {};
}

namespace {

// The picture id of a list's reference index, none for an unused list.
int32_t ref_id(const std::vector<RefListEntry>& entries, int ref_idx) {
    // Reference -1 (list unused) or an index past the list end gives no_picture.
    return ref_idx >= 0 && static_cast<size_t>(ref_idx) < entries.size() ? entries[static_cast<size_t>(ref_idx)].id
                                                                         : no_picture;
}

// P slices use only list 0; the list 1 arrays are never touched for them.
size_t lists_of(const SliceContext& ctx) { return ctx.slice_type == SliceB ? 2 : 1; }

// Where the current macroblock's motion begins in the field's arrays.
MotionField::MbOrigin motion_at(const SliceContext& ctx) { return ctx.motion->origin(ctx.mb_x, ctx.mb_y); }

}  // namespace

void store_intra_motion(SliceContext& ctx) {
    if (ctx.slice_type == SliceI) return;
    for (size_t l = 0; l < lists_of(ctx); ++l) store_uniform_motion(ctx, static_cast<int>(l), -1, Mv{});
}

// Quadrant q maps to its top-left 4x4 position, e.g. q 3 to (2, 2). Slots no partition sets keep
// reference -1, as the undecoded quadrants in the temporal test show.
void clear_motion(SliceContext& ctx) {
    MotionCache& m = ctx.motion_cache;
    for (size_t l = 0; l < lists_of(ctx); ++l) {
        for (int y = 0; y < 4; ++y) std::fill_n(m.mv[l].data() + MotionCache::index(0, y), 4, Mv{});
        for (int q = 0; q < 4; ++q)
            m.ref[l][static_cast<size_t>(MotionCache::ref_index(2 * (q % 2), 2 * (q / 2)))] = -1;
    }
}

// Each reference is stored together with its picture id from the list, which the temporal direct
// test matches against list 0 for co-located blocks.
void store_motion(SliceContext& ctx) {
    MotionField& f = *ctx.motion;
    const MotionCache& m = ctx.motion_cache;
    const MotionField::MbOrigin mb = motion_at(ctx);
    for (size_t l = 0; l < lists_of(ctx); ++l) {
        Mv* mv = f.mv[l].data() + mb.first4;
        for (int y = 0; y < 4; ++y, mv += mb.stride4) std::copy_n(m.mv[l].data() + MotionCache::index(0, y), 4, mv);
        const std::vector<RefListEntry>& entries = l == 0 ? ctx.ref_lists->l0 : ctx.ref_lists->l1;
        int8_t* ref = f.ref_idx[l].data() + mb.first8;
        int32_t* id = f.ref_id[l].data() + mb.first8;
        for (size_t q = 0; q < 4; ++q) {
            const int8_t r = m.ref[l][static_cast<size_t>(MotionCache::ref_index(2 * (q % 2), 2 * (q / 2)))];
            // Quadrant q lands at column q % 2 and row q / 2 of the field's 8x8 grid, e.g. q 2
            // goes to stride8.
            const size_t at = q % 2 + mb.stride8 * (q / 2);
            ref[at] = r;
            id[at] = ref_id(entries, r);
        }
    }
}

namespace {

void store_uniform_list(SliceContext& ctx, const MotionField::MbOrigin& at, size_t l, int ref_idx, Mv mv) {
    MotionField& f = *ctx.motion;
    // Whole rows at a time: most macroblocks of a picture come through here.
    const Mv mv_row[4] = {mv, mv, mv, mv};
    Mv* row = f.mv[l].data() + at.first4;
    for (int y = 0; y < 4; ++y, row += at.stride4) std::memcpy(row, mv_row, sizeof mv_row);
    const int32_t id = ref_id(l == 0 ? ctx.ref_lists->l0 : ctx.ref_lists->l1, ref_idx);
    // Two 8x8 entries per row over two rows cover the four quadrants.
    const int8_t ref_pair[2] = {static_cast<int8_t>(ref_idx), static_cast<int8_t>(ref_idx)};
    const int32_t id_pair[2] = {id, id};
    for (size_t y = 0; y < 2; ++y) {
        std::memcpy(f.ref_idx[l].data() + at.first8 + at.stride8 * y, ref_pair, sizeof ref_pair);
        std::memcpy(f.ref_id[l].data() + at.first8 + at.stride8 * y, id_pair, sizeof id_pair);
    }
}

}  // namespace

void store_uniform_motion(SliceContext& ctx, int list, int ref_idx, Mv mv) {
    store_uniform_list(ctx, motion_at(ctx), static_cast<size_t>(list), ref_idx, mv);
}

// Both lists share one origin lookup.
void store_uniform_lists(SliceContext& ctx, const int (&ref_idx)[2], const Mv (&mv)[2]) {
    const MotionField::MbOrigin at = motion_at(ctx);
    store_uniform_list(ctx, at, 0, ref_idx[0], mv[0]);
    store_uniform_list(ctx, at, 1, ref_idx[1], mv[1]);
}

namespace {

// Prediction list use of a partition: bit 0 list 0, bit 1 list 1; 0 direct.
constexpr uint8_t pred_l0 = 1, pred_l1 = 2, pred_bi = 3;

struct Partition {
    // Position and size in 4x4 units within the macroblock.
    int x4, y4, w4, h4;
    int slot;  // index of its reference indices: partition of a 16x16, 16x8 or 8x16 type, else the 8x8 block
    uint8_t pred;
};

// The partitions of an inter macroblock type, in decoding order.
struct Layout {
    // At most 16, when all four 8x8 blocks split into 4x4.
    Partition parts[16];
    int count = 0;
    mvpred::Shape shape = mvpred::Shape::Other;
    uint8_t direct_blocks = 0;  // 8x8 blocks predicted in direct mode
    bool sub_8x8 = false;       // B_8x8, P_8x8 or P_8x8ref0
    bool small_parts = false;   // a sub-partition smaller than 8x8
};

// Wide gives two 16x8 rows at y4 0 and 2; otherwise two 8x16 columns at x4 0 and 2, with slots 0
// and 1.
void add_two_parts(Layout& l, bool wide, uint8_t first, uint8_t second) {
    l.shape = wide ? mvpred::Shape::Wide16x8 : mvpred::Shape::Tall8x16;
    for (int i = 0; i < 2; ++i)
        l.parts[l.count++] = wide ? Partition{0, 2 * i, 4, 2, i, i == 0 ? first : second}
                                  : Partition{2 * i, 0, 2, 4, i, i == 0 ? first : second};
}

// Fills the fresh layout l; a result by value would copy its partitions.
H264Result<void> mb_layout(bool b_slice, uint32_t mb_type, Layout& l) {
    // P mb_type 0 is one 16x16 partition, 1 is 16x8, 2 is 8x16; anything above 2 takes
    // sub-macroblock types.
    if (!b_slice) {
        if (mb_type == 0) l.parts[l.count++] = {0, 0, 4, 4, 0, pred_l0};
        else if (mb_type < 3) add_two_parts(l, mb_type == 1, pred_l0, pred_l0);
        else l.sub_8x8 = true;
        return {};
    }
    if (mb_type == 0) {
        l.direct_blocks = 0xF;
        return {};
    }
    // For mb_type 1..3 the value equals the pred bits: 1 list 0, 2 list 1, 3 both.
    if (mb_type <= 3) {
        l.parts[l.count++] = {0, 0, 4, 4, 0, static_cast<uint8_t>(mb_type)};
        return {};
    }
    if (mb_type <= 21) {
        static constexpr uint8_t list_pairs[9][2] = {{pred_l0, pred_l0}, {pred_l1, pred_l1}, {pred_l0, pred_l1},
                                                     {pred_l1, pred_l0}, {pred_l0, pred_bi}, {pred_l1, pred_bi},
                                                     {pred_bi, pred_l0}, {pred_bi, pred_l1}, {pred_bi, pred_bi}};
        // Even t gives 16x8 and odd t 8x16, both sharing the pair t / 2. For example, mb_type 9
        // gives t 5, so 8x16 with list 0 then list 1.
        const uint32_t t = mb_type - 4;
        add_two_parts(l, t % 2 == 0, list_pairs[t / 2][0], list_pairs[t / 2][1]);
        return {};
    }
    if (mb_type == 22) {
        l.sub_8x8 = true;
        return {};
    }
    return fail_invalid("mb_type out of range");
}

// Adds the sub-partitions of 8x8 block b.
H264Result<void> add_sub_parts(Layout& l, bool b_slice, int b, uint32_t sub) {
    // P sub_mb_type 0 is 8x8, 1 8x4, 2 4x8, 3 4x4; e.g. 1 yields two parts of w4 2 and h4 1.
    int w4 = 2, h4 = 2;
    uint8_t pred = pred_l0;
    if (!b_slice) {
        if (sub > 3) return fail_invalid("sub_mb_type out of range");
        w4 = sub == 0 || sub == 1 ? 2 : 1;
        h4 = sub == 0 || sub == 2 ? 2 : 1;
    } else {
        if (sub > 12) return fail_invalid("sub_mb_type out of range");
        static constexpr uint8_t pred_lists[13] = {0,       pred_l0, pred_l1, pred_bi, pred_l0, pred_l0, pred_l1,
                                                   pred_l1, pred_bi, pred_bi, pred_l0, pred_l1, pred_bi};
        static constexpr uint8_t sub_shape[13] = {0, 0, 0, 0, 1, 2, 1, 2, 1, 2, 3, 3, 3};  // 8x8, 8x4, 4x8, 4x4
        pred = pred_lists[sub];
        w4 = sub_shape[sub] == 0 || sub_shape[sub] == 1 ? 2 : 1;
        h4 = sub_shape[sub] == 0 || sub_shape[sub] == 2 ? 2 : 1;
    }
    const int bx = 2 * (b % 2), by = 2 * (b / 2);
    // A direct sub-block reads no syntax but still takes a partition slot, so it is marked decoded
    // in its turn for later vector predictions.
    if (pred == 0) {
        l.direct_blocks = static_cast<uint8_t>(l.direct_blocks | (1 << b));
        l.parts[l.count++] = {bx, by, 2, 2, b, 0};
        return {};
    }
    // Any split below 8x8 rules out the 8x8 transform.
    if (w4 * h4 != 4) l.small_parts = true;
    for (int y = 0; y < 2; y += h4)
        for (int x = 0; x < 2; x += w4) l.parts[l.count++] = {bx + x, by + y, w4, h4, b, pred};
    return {};
}

// The 64-bit absolute value avoids overflow at INT32_MIN before clamping to 255.
uint8_t saturate_abs(int32_t v) { return static_cast<uint8_t>(std::min<int64_t>(std::abs(int64_t{v}), 255)); }

}  // namespace

H264Result<bool> decode_inter_pred(SliceContext& ctx, InterSyntaxReader& r, uint32_t mb_type) {
    MbInfo& mb = ctx.current();
    const bool b_slice = ctx.slice_type == SliceB;
    Layout l;
    TRY(mb_layout(b_slice, mb_type, l));
    // The result reports whether the 8x8 transform is allowed, which with direct blocks needs
    // direct_8x8_inference_flag.
    if (b_slice && mb_type == 0) {
        // B_Direct_16x16: no syntax, the motion stored by direct prediction.
        mb.direct_8x8 = 0xF;
        TRY_READ(uniform, direct::predict_direct(ctx, 0xF));
        mb.flags = MbDirect16x16 | (uniform ? MbUniformMotion : 0);
        return ctx.sps->direct_8x8_inference_flag;
    }
    // Neighbour motion is loaded before the cache's own blocks are reset.
    slice::load_neighbour_motion(ctx);
    clear_motion(ctx);
    if (l.sub_8x8) {
        // All four sub_mb_types come before any ref_idx in the syntax.
        uint32_t sub[4];
        for (uint32_t& s : sub) {
            TRY_READ(v, r.sub_mb_type());
            s = v;
        }
        for (int b = 0; b < 4; ++b) TRY(add_sub_parts(l, b_slice, b, sub[b]));
    }
    mb.direct_8x8 = l.direct_blocks;
    // At least 1, so index 0 passes the range check even with a count of 0.
    const uint32_t active[2] = {std::max<uint32_t>(ctx.header->num_ref_idx_l0_active, 1),
                                std::max<uint32_t>(ctx.header->num_ref_idx_l1_active, 1)};
    int refs[2][4] = {};
    // P_8x8ref0 codes no ref_idx; all stay 0.
    const bool ref0_only = !b_slice && mb_type == 4;
    for (int list = 0; list < 2; ++list) {
        int last_slot = -1;
        for (int i = 0; i < l.count; ++i) {
            const Partition& p = l.parts[i];
            // Sub-partitions of one 8x8 block share its slot and follow each other, so only the
            // first reads its ref_idx; direct parts (pred 0) are skipped.
            if (p.slot == last_slot || !(p.pred & (1 << list))) continue;
            last_slot = p.slot;
            // With one active reference ref_idx is not coded and stays 0.
            if (active[list] > 1 && !ref0_only) {
                TRY_READ(ref, r.ref_idx(list, p.x4 / 2, p.y4 / 2, active[list]));
                refs[list][p.slot] = ref;
            }
            const size_t length = (list == 0 ? ctx.ref_lists->l0 : ctx.ref_lists->l1).size();
            // The unsigned cast turns negative indices into huge ones that fail too. An empty list
            // fails even for index 0, as for B_L1_16x16 without list 1.
            if (static_cast<size_t>(refs[list][p.slot]) >= std::min<size_t>(length, active[list]))
                return fail_invalid("ref_idx out of range");
            // Context selection of later ref_idx reads looks at this one.
            set_partition_ref(ctx, list, p.x4, p.y4, p.w4, p.h4, refs[list][p.slot]);
        }
    }
    // Read back only where set: left uninitialised, not cleared per macroblock.
    struct Mvd {
        int16_t x, y;
    } mvds[2][16];
    // All list 0 differences are read before any list 1 difference.
    for (int list = 0; list < 2; ++list) {
        uint8_t(*stored)[2] = list == 0 ? mb.mvd_l0 : mb.mvd_l1;
        for (int i = 0; i < l.count; ++i) {
            const Partition& p = l.parts[i];
            if (!(p.pred & (1 << list))) continue;
            TRY_READ(dx, r.mvd(list, p.x4, p.y4, 0));
            TRY_READ(dy, r.mvd(list, p.x4, p.y4, 1));
            // Vector sums wrap at 16 bits.
            mvds[list][i] = {static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(dx))),
                             static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(dy)))};
            // Each 4x4 block of the partition keeps the clamped absolute difference.
            for (int y = p.y4; y < p.y4 + p.h4; ++y)
                for (int x = p.x4; x < p.x4 + p.w4; ++x) {
                    stored[x + 4 * y][0] = saturate_abs(dx);
                    stored[x + 4 * y][1] = saturate_abs(dy);
                }
        }
    }
    // Direct motion is found only after all syntax is read; it lands in the cache.
    if (l.direct_blocks) TRY(direct::predict_direct(ctx, l.direct_blocks));
    // Each list sees the blocks of the macroblock as decoded in partition order.
    const uint64_t neighbours_only = ctx.motion_cache.available;
    for (int list = 0; list < (b_slice ? 2 : 1); ++list) {
        ctx.motion_cache.available = neighbours_only;
        for (int i = 0; i < l.count; ++i) {
            const Partition& p = l.parts[i];
            if (p.pred & (1 << list)) {
                const int ref = refs[list][p.slot];
                // The shape and slot select the directional 16x8 and 8x16 predictions.
                const Mv pred = mvpred::median(mvpred::neighbours(ctx, list, p.x4, p.y4, p.w4), ref, l.shape, p.slot);
                const Mv mv{
                    static_cast<int16_t>(static_cast<uint16_t>(pred.x) + static_cast<uint16_t>(mvds[list][i].x)),
                    static_cast<int16_t>(static_cast<uint16_t>(pred.y) + static_cast<uint16_t>(mvds[list][i].y))};
                set_partition_mv(ctx, list, p.x4, p.y4, p.w4, p.h4, mv);
            }
            mark_decoded(ctx, p.x4, p.y4, p.w4, p.h4);
        }
    }
    store_motion(ctx);
    // Only a single 16x16 partition counts as uniform motion.
    mb.flags = l.count == 1 && !l.sub_8x8 && l.direct_blocks == 0 ? MbUniformMotion : 0;
    return !l.small_parts && (l.direct_blocks == 0 || ctx.sps->direct_8x8_inference_flag);
}

namespace {

// The CAVLC forms of the prediction syntax elements.
class CavlcInterReader final : public InterSyntaxReader {
public:
    explicit CavlcInterReader(RbspReader& r) : r_(r) {}
    H264Result<uint32_t> sub_mb_type() override { return rbsp::read_ue(r_); }
    // With active 2 the range is 1 and one inverted bit is read, so bit 1 gives 0. Larger codes
    // are clamped to 255 and then rejected by the range check.
    H264Result<int> ref_idx(int, int, int, uint32_t active) override {
        // te(v) with the range active - 1.
        if (active == 2) {
            TRY_READ(bit, rbsp::read_flag(r_));
            return bit ? 0 : 1;
        }
        TRY_READ(v, rbsp::read_ue(r_));
        return static_cast<int>(std::min<uint32_t>(v, 255));
    }
    H264Result<int32_t> mvd(int, int, int, int) override { return rbsp::read_se(r_); }

private:
    RbspReader& r_;
};

}  // namespace

H264Result<void> decode_cavlc_inter(SliceContext& ctx, RbspReader& r, uint32_t mb_type) {
    MbInfo& mb = ctx.current();
    CavlcInterReader reader(r);
    TRY_READ(allows_8x8, decode_inter_pred(ctx, reader, mb_type));
    TRY_READ(code_num, rbsp::read_ue(r));
    // The inter coded_block_pattern table has codeNums 0..47.
    if (code_num >= 48) return fail_invalid("coded_block_pattern codeNum out of range");
    const uint8_t cbp = cavlc::cbp_inter(code_num);
    mb.cbp = cbp;
    bool transform_8x8 = false;
    // transform_size_8x8_flag is present only with nonzero luma cbp, the PPS mode enabled and a
    // prediction that allows it.
    if ((cbp & 15) && ctx.pps->transform_8x8_mode_flag && allows_8x8) {
        TRY_READ(flag, rbsp::read_flag(r));
        transform_8x8 = flag;
        if (flag) mb.flags |= MbTransform8x8;
    }
    // With cbp 0 no mb_qp_delta is read, so the flag is cleared.
    if (cbp == 0) {
        ctx.prev_qp_delta_nonzero = false;
    } else {
        TRY(mb::read_mb_qp_delta(ctx, r));
        TRY(mb::decode_cavlc_residual(ctx, r, false, cbp, transform_8x8, false));
    }
    slice::store_mb_qp(ctx);
    slice::flush_coefficients(ctx);
    return {};
}

}  // namespace inter_mb
}  // namespace slx::h264

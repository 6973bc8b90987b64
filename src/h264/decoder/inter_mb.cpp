/*
 * Decodes the motion and residual syntax of CAVLC P macroblocks and P_Skip. Each partition's
 * vector is predicted from neighbouring 4x4 blocks A, B and C (with D standing in for C) by the
 * median and shape rules, and the decoded difference is added. The result goes into the shared
 * MotionField: vectors per 4x4 block, and ref_idx and picture id per 8x8 block. Partitions run in
 * bitstream order, and a mask of the 4x4 blocks already written lets later partitions use earlier
 * ones as neighbours. Every macroblock ends with store_mb_qp and flush_coefficients.
 */
#include "h264/decoder/inter_mb.hpp"

#include <algorithm>

#include "h264/cavlc/cavlc.hpp"
#include "h264/try_read.hpp"

namespace slx::h264 {

namespace {

using Mv = MotionField::Mv;

// Motion of the 4x4 block at (x, y) relative to the current macroblock,
// x in -1..4 and y in -1..3.
NeighbourMotion fetch(const SliceContext& ctx, int list, int x, int y, uint16_t decoded) {
    // Blocks inside the macroblock count only once decoded (bit x + 4y of decoded); outside it the
    // row and column pick neighbour A, D, B or C. A block at x 4 with y 0 or more is never
    // available.
    bool available;
    if (y >= 0 && x >= 0 && x < 4) available = (decoded >> (x + 4 * y)) & 1;
    else if (y >= 0) available = x < 0 && ctx.a.available;
    else if (x < 0) available = ctx.d.available;
    else if (x < 4) available = ctx.b.available;
    else available = ctx.c.available;
    NeighbourMotion n;
    if (!available) return n;
    n.available = true;
    const MotionField& f = *ctx.motion;
    const size_t px = static_cast<size_t>(static_cast<ptrdiff_t>(4 * ctx.mb_x) + x);
    const size_t py = static_cast<size_t>(static_cast<ptrdiff_t>(4 * ctx.mb_y) + y);
    n.ref_idx = inter_mb::ref_idx_at(f, px, py, list);
    // The vector is read only for blocks with a reference (ref_idx 0 or more); otherwise mv keeps
    // its default.
    if (n.ref_idx >= 0) n.mv = f.mv[static_cast<size_t>(list)][px + 4 * f.width_mbs * py];
    return n;
}

// Middle of three: e.g. 1, 5, 3 gives max(1, min(5, 3)) = 3.
int16_t median3(int16_t a, int16_t b, int16_t c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Vectors are stored per 4x4 block in rows 4 · width_mbs long.
void set_partition_mv(SliceContext& ctx, int list, int x4, int y4, int w4, int h4, Mv mv) {
    MotionField& f = *ctx.motion;
    for (int y = y4; y < y4 + h4; ++y)
        for (int x = x4; x < x4 + w4; ++x)
            f.mv[static_cast<size_t>(list)][4 * ctx.mb_x + static_cast<size_t>(x) +
                                            4 * f.width_mbs * (4 * ctx.mb_y + static_cast<size_t>(y))] = mv;
}

// E.g. the 8x8 block at (2, 0) with w4 = h4 = 2 sets bits 2, 3, 6 and 7, which is 0xCC.
uint16_t block_bits(int x4, int y4, int w4, int h4) {
    uint16_t bits = 0;
    for (int y = y4; y < y4 + h4; ++y)
        for (int x = x4; x < x4 + w4; ++x) bits = static_cast<uint16_t>(bits | (1u << (x + 4 * y)));
    return bits;
}

// ref_idx as te(v) with the range num_ref_idx_l0_active - 1.
H264Result<int> read_ref_idx(RbspReader& r, uint32_t active) {
    uint32_t value;
    // With two active references te(v) is one inverted bit: 1 reads as index 0 and 0 as index 1.
    if (active == 2) {
        TRY_READ(bit, rbsp::read_flag(r));
        value = bit ? 0 : 1;
    } else {
        TRY_READ(v, rbsp::read_ue(r));
        value = v;
    }
    if (value >= active) return fail_invalid("ref_idx out of range");
    return static_cast<int>(value);
}

// A motion partition in 4x4 block units relative to the macroblock.
struct Partition {
    int x4, y4, w4, h4;
};

}  // namespace

namespace mvpred {

// A is left of the partition's top-left block, B is above it, and C is above and right of its top
// row; when C is unavailable, D (above-left) takes its place.
std::array<NeighbourMotion, 3> neighbours(const SliceContext& ctx, int list, int x4, int y4, int w4, uint16_t decoded) {
    std::array<NeighbourMotion, 3> n{fetch(ctx, list, x4 - 1, y4, decoded), fetch(ctx, list, x4, y4 - 1, decoded),
                                     fetch(ctx, list, x4 + w4, y4 - 1, decoded)};
    if (!n[2].available) n[2] = fetch(ctx, list, x4 - 1, y4 - 1, decoded);
    return n;
}

Mv median(std::array<NeighbourMotion, 3> n, int ref_idx, Shape shape, int part) {
    NeighbourMotion& a = n[0];
    NeighbourMotion& b = n[1];
    NeighbourMotion& c = n[2];
    // When only A is available, B and C copy it, so both the match count and the median give A's
    // vector.
    if (!b.available && !c.available && a.available) b = c = a;
    if (shape == Shape::Wide16x8) {
        if (part == 0 && b.ref_idx == ref_idx) return b.mv;
        if (part == 1 && a.ref_idx == ref_idx) return a.mv;
    } else if (shape == Shape::Tall8x16) {
        if (part == 0 && a.ref_idx == ref_idx) return a.mv;
        if (part == 1 && c.ref_idx == ref_idx) return c.mv;
    }
    const int matches = (a.ref_idx == ref_idx) + (b.ref_idx == ref_idx) + (c.ref_idx == ref_idx);
    // Exactly one matching neighbour gives its own vector. None or several give the component-wise
    // median, e.g. (1,9), (5,2), (3,4) all matching give (3, 4).
    if (matches == 1) return a.ref_idx == ref_idx ? a.mv : b.ref_idx == ref_idx ? b.mv : c.mv;
    return {median3(a.mv.x, b.mv.x, c.mv.x), median3(a.mv.y, b.mv.y, c.mv.y)};
}

}  // namespace mvpred

namespace inter_mb {

// ref_idx is kept per 8x8 block, so 4x4 coordinates halve and rows are 2 · width_mbs long.
int ref_idx_at(const MotionField& f, size_t x4, size_t y4, int list) {
    return f.ref_idx[static_cast<size_t>(list)][x4 / 2 + 2 * f.width_mbs * (y4 / 2)];
}

void set_partition_ref(SliceContext& ctx, int list, int x4, int y4, int w4, int h4, int ref_idx) {
    MotionField& f = *ctx.motion;
    const auto& refs = list == 0 ? ctx.ref_lists->l0 : ctx.ref_lists->l1;
    // A negative ref_idx converts to a huge size_t and, like an index past the list end, stores
    // kNoPicture.
    const int32_t id = static_cast<size_t>(ref_idx) < refs.size() ? refs[static_cast<size_t>(ref_idx)].id : kNoPicture;
    // The bounds round the partition out to whole 8x8 blocks: a 4x4 partition at x4 = 1 gives x
    // from 0 to below 1, so only block 0.
    for (int y = y4 / 2; y < (y4 + h4 + 1) / 2; ++y)
        for (int x = x4 / 2; x < (x4 + w4 + 1) / 2; ++x) {
            const size_t i = 2 * ctx.mb_x + static_cast<size_t>(x) + 2 * f.width_mbs * (2 * ctx.mb_y + static_cast<size_t>(y));
            f.ref_idx[static_cast<size_t>(list)][i] = static_cast<int8_t>(ref_idx);
            f.ref_id[static_cast<size_t>(list)][i] = id;
        }
}

void predict_skip(SliceContext& ctx) {
    const NeighbourMotion a = fetch(ctx, 0, -1, 0, 0), b = fetch(ctx, 0, 0, -1, 0);
    Mv mv{};
    const auto zero_ref0 = [](const NeighbourMotion& n) { return n.ref_idx == 0 && n.mv == Mv{}; };
    // Motion is zero when A or B is unavailable, or when either has ref_idx 0 with a zero vector;
    // otherwise it is the 16x16 median prediction with ref_idx 0, with decoded 0 as nothing of
    // this macroblock is written yet.
    if (a.available && b.available && !zero_ref0(a) && !zero_ref0(b))
        mv = mvpred::median(mvpred::neighbours(ctx, 0, 0, 0, 4, 0), 0, mvpred::Shape::Other, 0);
    set_partition_ref(ctx, 0, 0, 0, 4, 4, 0);
    set_partition_mv(ctx, 0, 0, 0, 4, 4, mv);
    MbInfo& mb = ctx.current();
    mb.flags = kMbSkipped | kMbUniformMotion;
    slice::store_mb_qp(ctx);
    slice::flush_coefficients(ctx);
    // Skipped macroblocks carry no mb_qp_delta.
    ctx.prev_qp_delta_nonzero = false;
}

H264Result<void> decode_p_mb(SliceContext& ctx, RbspReader& r, uint32_t mb_type) {
    MbInfo& mb = ctx.current();
    const uint32_t active = std::max<uint32_t>(ctx.header->num_ref_idx_l0_active, 1);
    Partition parts[16];
    int part_8x8[16];  // the 8x8 block (or macroblock partition) of each partition
    int count = 0;
    int refs[4] = {0, 0, 0, 0};
    mvpred::Shape shape = mvpred::Shape::Other;
    bool small_parts = false;
    // mb_type 0, 1 and 2 are one 16x16, two 16x8 and two 8x16 partitions; 3 and 4 are 8x8 with a
    // sub_mb_type per block.
    if (mb_type < 3) {
        const int n = mb_type == 0 ? 1 : 2;
        shape = mb_type == 1 ? mvpred::Shape::Wide16x8 : mb_type == 2 ? mvpred::Shape::Tall8x16 : mvpred::Shape::Other;
        for (int i = 0; i < n; ++i) {
            if (mb_type == 0) parts[i] = {0, 0, 4, 4};
            else if (mb_type == 1) parts[i] = {0, 2 * i, 4, 2};
            else parts[i] = {2 * i, 0, 2, 4};
            part_8x8[i] = i;
        }
        count = n;
        if (active > 1)
            for (int i = 0; i < n; ++i) {
                TRY_READ(ref, read_ref_idx(r, active));
                refs[i] = ref;
            }
    } else {
        uint32_t sub[4];
        for (uint32_t& s : sub) {
            TRY_READ(v, rbsp::read_ue(r));
            if (v > 3) return fail_invalid("sub_mb_type out of range");
            s = v;
            small_parts = small_parts || v != 0;
        }
        // Only mb_type 3 codes ref_idx per 8x8 block; for mb_type 4 every ref stays 0, as it does
        // when one reference is active.
        if (active > 1 && mb_type == 3)
            for (int& ref : refs) {
                TRY_READ(value, read_ref_idx(r, active));
                ref = value;
            }
        for (int b = 0; b < 4; ++b) {
            const int bx = 2 * (b % 2), by = 2 * (b / 2);
            // sub_mb_type 0 to 3 give 8x8, 8x4, 4x8 and 4x4: e.g. 1 gives w4 2 and h4 1, two
            // partitions stacked in the 8x8 block.
            const int w4 = sub[b] == 0 || sub[b] == 1 ? 2 : 1, h4 = sub[b] == 0 || sub[b] == 2 ? 2 : 1;
            for (int y = 0; y < 2; y += h4)
                for (int x = 0; x < 2; x += w4) {
                    parts[count] = {bx + x, by + y, w4, h4};
                    part_8x8[count++] = b;
                }
        }
    }
    // The ref_idx values are read above, before any vector difference, and each partition below is
    // predicted from those already stored.
    uint16_t decoded = 0;
    for (int i = 0; i < count; ++i) {
        const Partition& p = parts[i];
        TRY_READ(dx, rbsp::read_se(r));
        TRY_READ(dy, rbsp::read_se(r));
        const int ref = refs[part_8x8[i]];
        const Mv pred = mvpred::median(mvpred::neighbours(ctx, 0, p.x4, p.y4, p.w4, decoded), ref, shape, i);
        // Vector sums wrap at 16 bits.
        const Mv mv{static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(pred.x) + static_cast<uint32_t>(dx))),
                    static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(pred.y) + static_cast<uint32_t>(dy)))};
        set_partition_ref(ctx, 0, p.x4, p.y4, p.w4, p.h4, ref);
        set_partition_mv(ctx, 0, p.x4, p.y4, p.w4, p.h4, mv);
        // Later partitions now see this one's 4x4 blocks as available.
        decoded = static_cast<uint16_t>(decoded | block_bits(p.x4, p.y4, p.w4, p.h4));
    }
    mb.flags = mb_type == 0 ? kMbUniformMotion : 0;
    TRY_READ(code_num, rbsp::read_ue(r));
    if (code_num >= 48) return fail_invalid("coded_block_pattern codeNum out of range");
    const uint8_t cbp = cavlc::cbp_inter(code_num);
    mb.cbp = cbp;
    bool transform_8x8 = false;
    // transform_size_8x8_flag is present only with luma coded bits (cbp & 15), the PPS enabling
    // it, and no sub-8x8 partition.
    if ((cbp & 15) && ctx.pps->transform_8x8_mode_flag && !small_parts) {
        TRY_READ(flag, rbsp::read_flag(r));
        transform_8x8 = flag;
        if (flag) mb.flags |= kMbTransform8x8;
    }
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

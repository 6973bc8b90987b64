/*
 * Decodes the macroblock layer's syntax elements from a slice's CABAC data, bin by bin, through
 * the decoder's context-coded and bypass bins. Each element takes its context indices from a fixed
 * base plus an increment from neighbours A and B of the SliceContext. The increment is read
 * through cond_sum or element-specific tests on MbInfo flags, cbp, stored differences and the
 * motion cache. Every bin moves the engine and adapts a context, so elements must be decoded in
 * bitstream order. Unbounded unary values are capped and fail as invalid.
 */
#include "h264/cabac/cabac.hpp"

namespace slx::h264::cabac_syntax {

namespace {

// A context-coded bin, the engine inlined: the macroblock layer's elements
// read a few bins each, and a call per bin cost more than the bin.
[[gnu::always_inline]] inline int bin(CabacDecoder& d, size_t ctx_idx) { return d.decision(d.contexts[ctx_idx]); }

// The neighbouring macroblock, when it is available.
const MbInfo* neighbour(const SliceContext& ctx, const Neighbour& n) {
    return n.available ? &ctx.at(n.address) : nullptr;
}

// condTermFlagA + condTermFlagB · b_weight with the same test on both neighbours.
template <class Cond>
int cond_sum(const SliceContext& ctx, int b_weight, Cond cond) {
    const MbInfo* a = neighbour(ctx, ctx.a);
    const MbInfo* b = neighbour(ctx, ctx.b);
    // A missing neighbour adds 0. With b_weight 2 the sum is 0..3, one of four contexts; with 1 it
    // is 0..2.
    return (a && cond(*a) ? 1 : 0) + (b && cond(*b) ? b_weight : 0);
}

// Counts 1 bins up to the first 0: the first bin reads `first`, the second `second` and all later
// ones `rest`. For example, bins 1,1,0 give 2. Reaching `limit` ones sets overflow and returns
// limit.
int unary_capped(CabacDecoder& d, size_t first, size_t second, size_t rest, int limit, bool& overflow) {
    overflow = false;
    if (!bin(d, first)) return 0;
    int k = 1;
    size_t ctx = second;
    while (bin(d, ctx)) {
        if (++k == limit) {
            overflow = true;
            return k;
        }
        ctx = rest;
    }
    return k;
}

}  // namespace

int decode_mb_type_i(CabacDecoder& d, const SliceContext& ctx, bool with_neighbours, size_t o) {
    const size_t first = with_neighbours
                             ? o + static_cast<size_t>(cond_sum(
                                       ctx, 1, [](const MbInfo& m) { return !(m.flags & (MbIntra4x4 | MbIntra8x8)); }))
                             : o;
    // A first bin of 0 is I_NxN; I_PCM is then signalled by a terminating bin, not a context-coded
    // one.
    if (!bin(d, first)) return 0;
    if (decode_terminate(d)) return 25;
    const int luma = bin(d, with_neighbours ? o + 3 : o + 1);
    int chroma = bin(d, with_neighbours ? o + 4 : o + 2);
    // The second chroma bin is read only after a 1, so chroma is 0..2. Without neighbours, both
    // chroma bins share o + 2, and both mode bins share o + 3.
    if (chroma) chroma += bin(d, with_neighbours ? o + 5 : o + 2);
    const int hi = bin(d, with_neighbours ? o + 6 : o + 3);
    const int lo = bin(d, with_neighbours ? o + 7 : o + 3);
    // For example, luma 1, chroma 2, hi 1 and lo 0 give 1 + 2 + 8 + 12 = 23.
    return 1 + (hi * 2 + lo) + 4 * chroma + 12 * luma;
}

int ref_idx_cond_term(const SliceContext& ctx, int list, int x, int y, int dx, int dy) {
    int nx = x + dx, ny = y + dy;
    const MbInfo* mb = &ctx.current();
    // The neighbour's 4x4 block in the motion cache.
    int x4 = 2 * nx, y4 = 2 * ny;
    // Stepping left lands in A's right column (nx 1, cache x4 -1); stepping up lands in B's bottom
    // row (ny 1, y4 -1).
    if (nx < 0) {
        if (!ctx.a.available) return 0;
        mb = &ctx.at(ctx.a.address);
        nx = 1;
        x4 = -1;
    } else if (ny < 0) {
        if (!ctx.b.available) return 0;
        mb = &ctx.at(ctx.b.address);
        ny = 1;
        y4 = -1;
    }
    if (mb->flags & (MbIntra | MbSkipped)) return 0;
    // Bit nx + 2·ny of direct_8x8 marks a direct 8x8 partition, which counts 0.
    if ((mb->direct_8x8 >> (nx + 2 * ny)) & 1) return 0;
    return ctx.motion_cache.ref[static_cast<size_t>(list)][static_cast<size_t>(MotionCache::ref_index(x4, y4))] > 0;
}

int decode_mb_skip_flag(CabacDecoder& d, const SliceContext& ctx) {
    // The base is 11 in P slices and 24 in B slices, plus the number of non-skipped neighbours.
    const size_t base = ctx.slice_type == SliceB ? 24 : 11;
    return bin(d, base + static_cast<size_t>(cond_sum(ctx, 1, [](const MbInfo& m) { return !(m.flags & MbSkipped); })));
}

int decode_mb_type(CabacDecoder& d, const SliceContext& ctx) {
    if (ctx.slice_type == SliceI) return decode_mb_type_i(d, ctx, true, 3);
    if (ctx.slice_type == SliceP) {
        if (bin(d, 14)) return 5 + decode_mb_type_i(d, ctx, false, 17);
        if (!bin(d, 15)) return bin(d, 16) ? 3 : 0;
        return bin(d, 17) ? 1 : 2;
    }
    const int inc = cond_sum(ctx, 1, [](const MbInfo& m) { return !(m.flags & (MbSkipped | MbDirect16x16)); });
    if (!bin(d, 27 + static_cast<size_t>(inc))) return 0;
    if (!bin(d, 30)) return 1 + bin(d, 32);
    // Four bins form b, 0..15. Below 8 it gives types 3..10; 13 is the intra prefix; 14 and 15
    // give 11 and 22. Values 8..12 read one more bin: b 9 then 1 gives 2·9 − 4 + 1 = 15.
    int b = bin(d, 31);
    for (int i = 0; i < 3; ++i) b = 2 * b + bin(d, 32);
    if (b < 8) return b + 3;
    if (b == 13) return 23 + decode_mb_type_i(d, ctx, false, 32);
    if (b == 14) return 11;
    if (b == 15) return 22;
    return 2 * b - 4 + bin(d, 32);
}

int decode_sub_mb_type(CabacDecoder& d, const SliceContext& ctx) {
    if (ctx.slice_type != SliceB) {
        if (bin(d, 21)) return 0;
        if (!bin(d, 22)) return 1;
        return bin(d, 23) ? 2 : 3;
    }
    // In B slices the values 0..12 come from a prefix and a tail on context 39. For example,
    // 1,1,0,1,0 gives 3 + 2 + 0 = 5.
    if (!bin(d, 36)) return 0;
    if (!bin(d, 37)) return 1 + bin(d, 39);
    if (!bin(d, 38)) {
        const int b3 = bin(d, 39);
        return 3 + 2 * b3 + bin(d, 39);
    }
    if (!bin(d, 39)) {
        const int b4 = bin(d, 39);
        return 7 + 2 * b4 + bin(d, 39);
    }
    return 11 + bin(d, 39);
}

H264Result<int> decode_ref_idx(CabacDecoder& d, const SliceContext& ctx, int list, int x8, int y8) {
    const int inc = ref_idx_cond_term(ctx, list, x8, y8, -1, 0) + 2 * ref_idx_cond_term(ctx, list, x8, y8, 0, -1);
    bool overflow;
    // Context 54..57 is used for the first bin, 58 for the second and 59 for the rest; 33 ones
    // fail, so ref_idx stays at most 32.
    const int v = unary_capped(d, 54 + static_cast<size_t>(inc), 58, 59, 33, overflow);
    if (overflow) return fail_invalid("CABAC value out of range");
    return v;
}

H264Result<int32_t> decode_mvd(CabacDecoder& d, const SliceContext& ctx, int list, int x4, int y4, int component) {
    const auto stored = [&](const MbInfo& mb, int x, int y) {
        return int{(list == 0 ? mb.mvd_l0 : mb.mvd_l1)[x + 4 * y][component]};
    };
    int sum = 0;
    // A neighbour without differences (skipped, intra) counts zero.
    const auto neighbour_stored = [&](const Neighbour& n, int x, int y) {
        if (!n.available) return 0;
        const MbInfo& mb = ctx.at(n.address);
        return (mb.flags & MbMvd) ? stored(mb, x, y) : 0;
    };
    // The left term is column x4 − 1 here, or column 3 of A. The above term is row y4 − 1, or row
    // 3 of B.
    if (x4 > 0) sum += stored(ctx.current(), x4 - 1, y4);
    else sum += neighbour_stored(ctx.a, 3, y4);
    if (y4 > 0) sum += stored(ctx.current(), x4, y4 - 1);
    else sum += neighbour_stored(ctx.b, x4, 3);
    const size_t base = component == 0 ? 40 : 47;
    // For example, a sum of 5 + 20 = 25 picks increment 1.
    const size_t inc = sum < 3 ? 0 : sum <= 32 ? 1 : 2;
    if (!bin(d, base + inc)) return 0;
    int32_t v = 1;
    static constexpr size_t next_state[8] = {3, 4, 5, 6, 6, 6, 6, 6};
    while (v < 9 && bin(d, base + next_state[v - 1])) ++v;
    if (v == 9) {
        auto suffix = decode_exp_golomb_bypass(d, 3);
        if (!suffix) return fail(suffix.error());
        v += static_cast<int32_t>(*suffix);
    }
    return d.decode_bypass() ? -v : v;
}

int decode_coded_block_pattern(CabacDecoder& d, const SliceContext& ctx) {
    const MbInfo* a = neighbour(ctx, ctx.a);
    const MbInfo* b = neighbour(ctx, ctx.b);
    // Condition 1 when the neighbouring 8x8 block has no coded luma.
    const auto outside = [](const MbInfo* mb, int bit) { return mb && !((mb->cbp >> bit) & 1) ? 1 : 0; };
    int bins[4];
    for (int b8 = 0; b8 < 4; ++b8) {
        int ca, cb;
        // Inside the macroblock, the condition is 1 when the already decoded bin to the left or
        // above is 0. Outside, bit b8 + 1 of A's cbp or bit b8 + 2 of B's cbp is the 8x8 block
        // beside it.
        if (b8 & 1) ca = !bins[b8 - 1];
        else ca = outside(a, b8 + 1);
        if (b8 & 2) cb = !bins[b8 - 2];
        else cb = outside(b, b8 + 2);
        bins[b8] = bin(d, 73 + static_cast<size_t>(ca + 2 * cb));
    }
    int cbp = bins[0] | bins[1] << 1 | bins[2] << 2 | bins[3] << 3;
    // A chroma bin on 77..80 says whether chroma is coded; a second bin on 81..84 picks 2 over 1,
    // so cbp gains 16 or 32.
    const int c0 = cond_sum(ctx, 2, [](const MbInfo& m) { return (m.cbp >> 4) != 0; });
    if (bin(d, 77 + static_cast<size_t>(c0))) {
        const int c1 = cond_sum(ctx, 2, [](const MbInfo& m) { return (m.cbp >> 4) == 2; });
        cbp += 16 * (1 + bin(d, 81 + static_cast<size_t>(c1)));
    }
    return cbp;
}

int decode_transform_size_8x8_flag(CabacDecoder& d, const SliceContext& ctx) {
    return bin(d, 399 + static_cast<size_t>(
                            cond_sum(ctx, 1, [](const MbInfo& m) { return (m.flags & MbTransform8x8) != 0; })));
}

IntraPredMode decode_intra_pred_mode(CabacDecoder& d) {
    IntraPredMode m;
    // If the flag is 0, three bins form rem with the low bit first, 0..7.
    m.prev_flag = bin(d, 68);
    if (!m.prev_flag)
        for (int i = 0; i < 3; ++i) m.rem |= bin(d, 69) << i;
    return m;
}

int decode_intra_chroma_pred_mode(CabacDecoder& d, const SliceContext& ctx) {
    const int inc = cond_sum(ctx, 1, [](const MbInfo& m) { return m.intra_chroma_pred_mode != 0; });
    if (!bin(d, 64 + static_cast<size_t>(inc))) return 0;
    if (!bin(d, 67)) return 1;
    return 2 + bin(d, 67);
}

H264Result<int32_t> decode_mb_qp_delta(CabacDecoder& d, const SliceContext& ctx) {
    bool overflow;
    // The first context is 61 after a nonzero delta, else 60. k maps to alternating signs: 1→1,
    // 2→−1, 3→2, 4→−2. 105 ones fail.
    const int k = unary_capped(d, ctx.prev_qp_delta_nonzero ? 61 : 60, 62, 63, 105, overflow);
    if (overflow) return fail_invalid("CABAC value out of range");
    return (k & 1) ? (k + 1) / 2 : -(k / 2);
}

}  // namespace slx::h264::cabac_syntax

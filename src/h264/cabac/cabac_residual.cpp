#include <array>

#include "h264/cabac/cabac.hpp"

namespace slx::h264::cabac_syntax {

namespace {

// Offsets of the residual contexts by ctxBlockCat 0..4.
constexpr uint8_t cbf_offset[5] = {0, 4, 8, 12, 16};
constexpr uint8_t sig_offset[5] = {0, 15, 29, 44, 47};
constexpr uint8_t abs_offset[5] = {0, 10, 20, 30, 39};

// Where the blocks beside a 4x4 block sit in MbInfo::total_coeff (luma 0..15
// in raster order, Cb 16..19, Cr 20..23): in the current macroblock when
// `inside`, else in the left or upper macroblock.
struct BlockNeighbours {
    uint8_t left;
    uint8_t above;
    bool left_inside;
    bool above_inside;
};

constexpr auto block_neighbours = [] {
    std::array<BlockNeighbours, 24> t{};
    for (int i = 0; i < 24; ++i) {
        const int base = i < 16 ? 0 : i < 20 ? 16 : 20;
        const int stride = i < 16 ? 4 : 2;
        const int x = (i - base) % stride, y = (i - base) / stride;
        t[i].left_inside = x > 0;
        t[i].left = static_cast<uint8_t>(x > 0 ? i - 1 : i + stride - 1);
        t[i].above_inside = y > 0;
        t[i].above = static_cast<uint8_t>(y > 0 ? i - stride : i + stride * (stride - 1));
    }
    return t;
}();

// condTermFlagA + 2 · condTermFlagB of coded_block_flag. A missing
// neighbour counts as coded for intra macroblocks only.
int cbf_inc(const SliceContext& ctx, int category, int block) {
    const MbInfo& cur = ctx.current();
    const int missing = (cur.flags & MbIntra) ? 1 : 0;
    const MbInfo* a = ctx.a.available ? &ctx.at(ctx.a.address) : nullptr;
    const MbInfo* b = ctx.b.available ? &ctx.at(ctx.b.address) : nullptr;
    if (category == 0 || category == 3) {
        const int bit = category == 0 ? 0 : 1 + block;
        const int left = a ? (a->dc_coded >> bit) & 1 : missing;
        const int above = b ? (b->dc_coded >> bit) & 1 : missing;
        return left + 2 * above;
    }
    const BlockNeighbours& n = block_neighbours[static_cast<size_t>(category == 4 ? 16 + block : block)];
    const MbInfo* left_mb = n.left_inside ? &cur : a;
    const MbInfo* above_mb = n.above_inside ? &cur : b;
    const int left = left_mb ? left_mb->total_coeff[n.left] != 0 : missing;
    const int above = above_mb ? above_mb->total_coeff[n.above] != 0 : missing;
    return left + 2 * above;
}

// The significance map: the ascending indices of the coded coefficients.
// ctxIdxInc is the index itself for every 4x4 category (chroma DC has only
// indices 0..2, where that equals min(i, 2)) and a table lookup for 8x8 blocks.
template <bool is_8x8>
[[gnu::always_inline]] inline int significance_map(CabacEngine& e, uint8_t* sig, uint8_t* last, int max_num_coeff,
                                                   uint8_t* positions) {
    const int end = max_num_coeff - 1;
    uint8_t* next = positions;
    for (int i = 0; i < end; ++i) {
        const int sig_inc = is_8x8 ? cabac_tables::sig_inc_8x8[i] : i;
        if (!e.decision(sig[sig_inc])) continue;
        *next++ = static_cast<uint8_t>(i);
        const int last_inc = is_8x8 ? cabac_tables::last_inc_8x8[i] : i;
        if (e.decision(last[last_inc])) return static_cast<int>(next - positions);
    }
    *next++ = static_cast<uint8_t>(end);
    return static_cast<int>(next - positions);
}

// The levels' context selection as a state of 8 values: 0..3 while no level
// above 1 was decoded (with 0, 1, 2, 3+ levels of 1 before), 4..7 once 1, 2,
// 3, 4+ were. Its first bin's context increment, its second's, and the next
// state after a level of 1 and after a larger one.
constexpr uint8_t first_bin_inc[8] = {1, 2, 3, 4, 0, 0, 0, 0};
constexpr uint8_t second_bin_inc[2][8] = {{5, 5, 5, 5, 6, 7, 8, 9}, {5, 5, 5, 5, 6, 7, 8, 8}};
constexpr uint8_t after_one[8] = {1, 2, 3, 3, 4, 5, 6, 7};
constexpr uint8_t after_larger[8] = {4, 4, 4, 4, 5, 6, 7, 7};

// The levels in reverse scan order, with the engine in locals; store(k,
// level) takes the level of the k-th coded coefficient.
template <class Store>
[[gnu::always_inline]] inline H264Result<void> levels(CabacEngine& e, uint8_t* abs_ctx, bool chroma_dc, int count,
                                                      const Store& store) {
    const uint8_t* second_inc = second_bin_inc[chroma_dc ? 1 : 0];
    unsigned state = 0;
    for (int k = count - 1; k >= 0; --k) {
        int32_t level = 1;
        if (!e.decision(abs_ctx[first_bin_inc[state]])) {
            state = after_one[state];
        } else {
            uint8_t& ctx2 = abs_ctx[second_inc[state]];
            uint32_t abs_minus1 = 1;
            while (abs_minus1 < 14 && e.decision(ctx2)) ++abs_minus1;
            if (abs_minus1 == 14) {
                auto suffix = decode_exp_golomb_bypass(e, 0);
                if (!suffix) return fail(suffix.error());
                abs_minus1 += *suffix;
            }
            level = static_cast<int32_t>(abs_minus1) + 1;
            state = after_larger[state];
        }
        // The sign without a branch: a negation by mask.
        const int32_t negate = -e.decode_bypass();
        store(k, (level ^ negate) - negate);
    }
    return {};
}

template <class Store>
[[gnu::always_inline]] inline H264Result<int> residual_block(CabacDecoder& d, const SliceContext& ctx, int category,
                                                             int block, int max_num_coeff, uint8_t* positions,
                                                             const Store& store) {
    // The engine works in locals for the whole block and is written back at
    // the end: its bins are then inlined register arithmetic.
    CabacEngine e = d;
    size_t sig_base, last_base, abs_base;
    if (category == 5) {
        sig_base = 402;
        last_base = 417;
        abs_base = 426;
    } else {
        const size_t inc = static_cast<size_t>(cbf_inc(ctx, category, block));
        if (!e.decision(d.contexts[85 + size_t{cbf_offset[category]} + inc])) {
            static_cast<CabacEngine&>(d) = e;
            return 0;
        }
        sig_base = 105 + size_t{sig_offset[category]};
        last_base = 166 + size_t{sig_offset[category]};
        abs_base = 227 + size_t{abs_offset[category]};
    }
    const int count =
        category == 5
            ? significance_map<true>(e, d.contexts + sig_base, d.contexts + last_base, 64, positions)
            : significance_map<false>(e, d.contexts + sig_base, d.contexts + last_base, max_num_coeff, positions);
    const H264Result<void> r = levels(e, d.contexts + abs_base, category == 3, count, store);
    static_cast<CabacEngine&>(d) = e;
    if (!r) return fail(r.error());
    if (d.is_exhausted()) return fail_eof();
    return count;
}

}  // namespace

H264Result<int> decode_residual_block(CabacDecoder& d, const SliceContext& ctx, int category, int block,
                                      int max_num_coeff, uint8_t* positions, int32_t* levels_out) {
    return residual_block(d, ctx, category, block, max_num_coeff, positions,
                          [levels_out](int k, int32_t level) { levels_out[k] = level; });
}

H264Result<int> decode_residual_4x4(CabacDecoder& d, const SliceContext& ctx, int category, int block,
                                    int max_num_coeff, const residual::Scaling4x4& scaling, int32_t* dst) {
    uint8_t positions[16];
    // A copy, which the stores to dst cannot alias.
    const residual::Scaling4x4 s = scaling;
    return residual_block(d, ctx, category, block, max_num_coeff, positions, [&](int k, int32_t level) {
        const int pos = s.scan[positions[k]];
        dst[pos] = s(level, pos);
    });
}

}  // namespace slx::h264::cabac_syntax

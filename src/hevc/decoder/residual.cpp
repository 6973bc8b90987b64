/*
 * Decodes the coefficient levels of one transform block from the CABAC engine and scales each one
 * into ctx.coefficients as it is written. The caller first gets a LevelScale from level_scale,
 * then calls residual_coding, which runs decode_levels on a local copy of the engine and copies
 * the engine back afterwards. decode_levels reads the last significant position, then walks the
 * 4x4 sub-blocks backwards in scan order. For each sub-block it reads the coded flag, the
 * significance flags, the greater-1 and greater-2 flags, the signs and any remaining levels,
 * updating the context bytes in ctx.contexts. It returns the block's transform_skip_flag and the
 * furthest column and row that hold a level.
 */
#include "hevc/decoder/residual.hpp"

#include <algorithm>

#include "hevc/cabac/contexts.hpp"
#include "hevc/decoder/sig_contexts.hpp"
#include "hevc/tables.hpp"

namespace slx::hevc::hevc_residual {
namespace {

using tables::ScanPos;

// Returns the order in which the block's 4x4 sub-blocks are visited. A 4x4 block has only the
// sub-block at (0, 0), and every size above 16 uses the 8x8 grid. Callers read entries only up to
// the sub-block that holds the last position.
const ScanPos* sub_block_scan(unsigned log2_size, unsigned scan_idx) {
    static constexpr ScanPos origin{0, 0};
    switch (log2_size) {
        case 2: return &origin;
        case 3: return tables::scan_2x2[scan_idx].data();
        case 4: return tables::scan_4x4[scan_idx].data();
        default: return tables::scan_8x8[scan_idx].data();
    }
}

[[gnu::always_inline]] inline unsigned decode_last_prefix(CabacEngine& e, uint8_t* contexts, int base,
                                                          unsigned log2_size, int c_idx) {
    const unsigned max_bins = 2 * log2_size - 1;
    // Luma, log2_size 3: offset 3*1 + (2 >> 2) = 3 and shift (4 >> 2) = 1, so bins 0-1 share a
    // context, bins 2-3 share the next, and there are at most 5 bins. Chroma always starts at 15.
    const unsigned offset = c_idx == 0 ? 3 * (log2_size - 2) + ((log2_size - 1) >> 2) : 15;
    const unsigned shift = c_idx == 0 ? (log2_size + 1) >> 2 : log2_size - 2;
    unsigned prefix = 0;
    while (prefix < max_bins && hevc_cabac::decode_decision(e, contexts[base + offset + (prefix >> shift)])) ++prefix;
    return prefix;
}

[[gnu::always_inline]] inline uint32_t last_position(CabacEngine& e, unsigned prefix) {
    // Prefixes 0 to 3 are the position itself. For larger prefixes, with prefix 5: one suffix bit,
    // base 2 * (2 + 1) = 6, so position 6 or 7.
    if (prefix <= 3) return prefix;
    const unsigned suffix_bits = (prefix >> 1) - 1;
    return (1u << suffix_bits) * (2 + (prefix & 1)) + hevc_cabac::decode_bypass_bits(e, suffix_bits);
}

// coeff_abs_level_remaining with its limits. A prefix below 4 and its
// suffix (at most 8 bins) come out of one window of bypass bins.
[[gnu::always_inline]] inline MediaResult<uint32_t> decode_remaining(CabacEngine& e, unsigned rice) {
    const hevc_cabac::BypassWindow window = hevc_cabac::peek_bypass(e);
    // The window's leading ones; it holds at most 23 bins, so the complement
    // is not zero.
    const auto prefix = static_cast<unsigned>(__builtin_clz(~(window.bins << (32 - window.count))));
    // With rice 1 and window bins 110x: prefix 2, used = 4 bins, value (2 << 1) + x.
    if (prefix < 4) {
        const unsigned used = prefix + 1 + rice;
        // Moves the used bins to the bottom, so the low rice bits are the suffix.
        const uint32_t bins = window.bins >> (window.count - used);
        hevc_cabac::skip_bypass(e, window, used);
        return (prefix << rice) + (bins & ((1u << rice) - 1));
    }
    // The four leading ones are consumed; every further one read below lengthens the prefix, and k
    // counts them.
    hevc_cabac::skip_bypass(e, window, 4);
    unsigned k = 0;
    while (hevc_cabac::decode_bypass(e)) {
        if (k + 1 + rice + 1 > 31) return fail_invalid("coefficient level too large");
        ++k;
    }
    // The prefix is 4 + k ones. With k = 0 and rice 0 this gives 4 plus one suffix bit, so 4 or 5.
    // With k = 1 it gives 6 plus two bits, so 6 to 9.
    const uint64_t value = (((uint64_t{1} << (k + 1)) + 2) << rice) + hevc_cabac::decode_bypass_bits(e, k + rice + 1);
    if (value > UINT32_MAX) return fail_invalid("coefficient level overflow");
    return static_cast<uint32_t>(value);
}

// QpC of H.265 Table 8-10 for 4:2:0.
int chroma_qp(int qpi) {
    static constexpr int table[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};
    if (qpi < 30) return qpi;
    if (qpi > 43) return qpi - 6;
    return table[qpi - 30];
}

// The result includes QpBdOffset, which is 6 per bit above 8 (12 at 10 bits). For chroma, the
// clamp keeps the table index at or below 57 - 30.
int quantizer(const CtuContext& ctx, int c_idx) {
    const int qp_bd_offset = 6 * (static_cast<int>(ctx.bit_depth) - 8);
    if (c_idx == 0) return ctx.qp_y + qp_bd_offset;
    const int offset = c_idx == 1 ? ctx.pps->pps_cb_qp_offset + ctx.header->slice_cb_qp_offset
                                  : ctx.pps->pps_cr_qp_offset + ctx.header->slice_cr_qp_offset;
    const int qpi = std::clamp(ctx.qp_y + offset, -qp_bd_offset, 57);
    return chroma_qp(qpi) + qp_bd_offset;
}

// greater1Ctx after a coeff_abs_level_greater1_flag of 0, by its value
// before; held at 3, the last context of a set.
constexpr uint8_t greater1_ctx_after_zero[4] = {0, 2, 3, 3};

// The body of residual_coding on an engine of its caller's own: kept in
// registers, it is not reloaded after each store of a context byte. The
// helpers above are inlined too, since a call that takes the engine's
// address would keep it in memory.
[[gnu::always_inline]] inline MediaResult<ResidualInfo> decode_levels(CtuContext& ctx, CabacEngine& e,
                                                                      unsigned log2_size, int c_idx, unsigned scan_idx,
                                                                      const LevelScale& scale) {
    uint8_t* contexts = ctx.contexts.data();
    const uint32_t size = 1u << log2_size;
    int32_t* coefficients = ctx.coefficients.data();
    ResidualInfo info;
    // transform_skip_flag is only present for 4x4 blocks and uses a separate context for chroma.
    if (ctx.pps->transform_skip_enabled_flag && !ctx.cu_transquant_bypass && log2_size <= 2)
        info.transform_skip_flag = hevc_cabac::decode_decision(e, contexts[ctx::transform_skip_flag + (c_idx ? 1 : 0)]);

    const unsigned prefix_x = decode_last_prefix(e, contexts, ctx::last_sig_coeff_x_prefix, log2_size, c_idx);
    const unsigned prefix_y = decode_last_prefix(e, contexts, ctx::last_sig_coeff_y_prefix, log2_size, c_idx);
    uint32_t last_x = last_position(e, prefix_x);
    uint32_t last_y = last_position(e, prefix_y);
    // In the vertical scan the coded coordinates are transposed.
    if (scan_idx == 2) std::swap(last_x, last_y);
    if (last_x >= size || last_y >= size) return fail_invalid("last significant coefficient outside the block");

    const unsigned log2_sb = log2_size - 2;
    const uint32_t sb_width = 1u << log2_sb;
    const ScanPos* sb_scan = sub_block_scan(log2_size, scan_idx);
    int last_sub_block = 0;
    while (sb_scan[last_sub_block].x != last_x >> 2 || sb_scan[last_sub_block].y != last_y >> 2) ++last_sub_block;
    // The scan position of the last coefficient within its 4x4 sub-block.
    const int last_scan_pos = scan_by_raster[scan_idx][(last_y & 3) * 4 + (last_x & 3)];

    // One coded flag per sub-block; a 32x32 block has 8x8 sub-blocks.
    uint8_t coded[8][8] = {};
    const bool bypass = ctx.cu_transquant_bypass;
    const bool sign_hiding_allowed = !bypass && ctx.pps->sign_data_hiding_enabled_flag;
    const int g1_base = ctx::coeff_abs_level_greater1_flag + (c_idx ? 16 : 0);
    const int g2_base = ctx::coeff_abs_level_greater2_flag + (c_idx ? 4 : 0);
    const int csbf_base = ctx::coded_sub_block_flag + (c_idx ? 2 : 0);
    // This carries across sub-blocks. It is 0 only when some greater-1 flag in the previous coded
    // sub-block was 1, and that moves the next sub-block to the following context set.
    unsigned greater1_ctx = 1;
    uint32_t max_x = 0, max_y = 0;
    const uint8_t* factors = scale.factors;
    const int64_t multiplier = scale.multiplier;
    const int64_t round = scale.round;
    const unsigned shift = scale.shift;

    for (int i = last_sub_block; i >= 0; --i) {
        const uint32_t x_s = sb_scan[i].x;
        const uint32_t y_s = sb_scan[i].y;
        // Neighbours outside the block count as not coded.
        const unsigned right = x_s + 1 < sb_width ? coded[y_s][x_s + 1] : 0;
        const unsigned below = y_s + 1 < sb_width ? coded[y_s + 1][x_s] : 0;
        bool infer_dc = false;
        // Only sub-blocks strictly between the DC sub-block and the last one carry a coded flag;
        // both ends are taken as coded.
        if (i < last_sub_block && i > 0) {
            coded[y_s][x_s] =
                static_cast<uint8_t>(hevc_cabac::decode_decision(e, contexts[csbf_base + ((right | below) ? 1 : 0)]));
            infer_dc = true;
        } else {
            coded[y_s][x_s] = 1;
        }
        if (!coded[y_s][x_s]) continue;

        // Significant positions in decreasing scan order.
        uint8_t sig_pos[16];
        int sig_count = 0;
        int n = 15;
        if (i == last_sub_block) {
            sig_pos[sig_count++] = static_cast<uint8_t>(last_scan_pos);
            // The last position is known to be significant, so decoding starts one scan position
            // before it.
            n = last_scan_pos - 1;
        }
        const SigContexts sig = sig_contexts(log2_size, c_idx, scan_idx, i == 0, right + 2 * below);
        uint8_t* sig_states = contexts + ctx::sig_coeff_flag + sig.base;
        // The candidate is always stored, but the count advances only on a 1 flag, so no branch is
        // needed.
        for (; n > 0; --n) {
            sig_pos[sig_count] = static_cast<uint8_t>(n);
            sig_count += static_cast<int>(hevc_cabac::decode_decision(e, sig_states[sig.inc[n]]));
        }
        // Position 0 of a sub-block between the first and the last is inferred
        // significant when no other position of it is.
        if (n == 0) {
            sig_pos[sig_count] = 0;
            const bool inferred = infer_dc && sig_count == 0;
            sig_count +=
                inferred ? 1 : static_cast<int>(hevc_cabac::decode_decision(e, contexts[ctx::sig_coeff_flag + sig.dc]));
        }
        if (sig_count == 0) continue;

        // Set 0 is used for the DC sub-block and for chroma, set 2 for other luma sub-blocks.
        unsigned ctx_set = (i == 0 || c_idx > 0) ? 0 : 2;
        if (greater1_ctx == 0) ++ctx_set;
        uint8_t* g1_states = contexts + g1_base + 4 * ctx_set;
        greater1_ctx = 1;
        // Bit k: coefficient k is greater than 1 (of the first eight).
        unsigned greater1 = 0;
        // At most eight greater-1 flags are coded per sub-block.
        const int g1_count = std::min(sig_count, 8);
        for (int k = 0; k < g1_count; ++k) {
            const unsigned flag = hevc_cabac::decode_decision(e, g1_states[greater1_ctx]);
            greater1 |= flag << k;
            greater1_ctx = flag ? 0 : greater1_ctx_after_zero[greater1_ctx];
        }
        // Bit k: coefficient k has a coeff_abs_level_remaining: any past the
        // eighth, and those greater than 1 but the first when it is not greater
        // than 2.
        unsigned escaped = greater1 | ~0xffu;
        unsigned greater2 = 0;
        if (greater1 != 0) {
            // The lowest set bit marks the first coefficient that is greater than 1; it alone gets
            // a greater-2 flag.
            const unsigned first = greater1 & (0u - greater1);
            const unsigned flag = hevc_cabac::decode_decision(e, contexts[g2_base + ctx_set]);
            // A mask that is all ones when the flag is 1 keeps that bit; when the flag is 0 the
            // mask clears it.
            greater2 = first & (0u - flag);
            if (!flag) escaped &= ~first;
        }

        // sig_pos[0] is the highest scan position, so this tests whether the first and last
        // significant positions are more than 3 apart.
        const bool sign_hidden = sign_hiding_allowed && sig_pos[0] - sig_pos[sig_count - 1] > 3;
        const int signs_coded = sign_hidden ? sig_count - 1 : sig_count;
        // The first coefficient's sign in the top bit; at least one is coded.
        uint32_t signs = hevc_cabac::decode_bypass_bits(e, static_cast<unsigned>(signs_coded)) << (32 - signs_coded);
        const int hidden_sign = sign_hidden ? sig_count - 1 : -1;

        // Raster index of the sub-block's top-left sample, with the block's width as stride.
        const uint32_t sub_block_first = ((y_s << 2) << log2_size) + (x_s << 2);
        const uint8_t* offsets = offset_by_scan[log2_size - 2][scan_idx].data();
        // Each entry has its column as a bit in the low nibble and its row as a bit in the high
        // nibble.
        const uint8_t* column_row_bits = column_row_bits_by_scan[scan_idx].data();
        unsigned columns_rows = 0;
        unsigned rice = 0;
        uint64_t sum_abs = 0;
        for (int k = 0; k < sig_count; ++k) {
            uint64_t level = 1 + ((greater1 >> k) & 1) + ((greater2 >> k) & 1);
            if ((escaped >> k) & 1) {
                HEVC_TRY(remaining, decode_remaining(e, rice));
                level += remaining;
                // With rice 0, a level of 4 exceeds 3 and raises rice to 1. Rice never goes above
                // 4 and restarts at 0 in each sub-block.
                if (level > 3 * (uint64_t{1} << rice) && rice < 4) ++rice;
            }
            sum_abs += level;
            unsigned negative = signs >> 31;
            signs <<= 1;
            // The hidden sign belongs to the last coefficient processed, so sum_abs already holds
            // the whole sub-block. An odd sum means negative.
            if (k == hidden_sign) negative = static_cast<unsigned>(sum_abs & 1);
            // A level and its sign fit 16 bits.
            if (level > 32767u + negative) return fail_invalid("coefficient level");
            const auto magnitude = static_cast<int64_t>(level);
            const uint32_t place = sub_block_first + offsets[sig_pos[k]];
            const int64_t factor = factors ? factors[place] * multiplier : multiplier;
            const int64_t scaled = ((negative ? -magnitude : magnitude) * factor + round) >> shift;
            coefficients[place] = static_cast<int32_t>(std::clamp<int64_t>(scaled, -32768, 32767));
            columns_rows |= column_row_bits[sig_pos[k]];
        }
        // The last column and row that hold a level (there is one).
        max_x = std::max(max_x, (x_s << 2) + 31 - static_cast<uint32_t>(__builtin_clz(columns_rows & 15)));
        max_y = std::max(max_y, (y_s << 2) + 31 - static_cast<uint32_t>(__builtin_clz(columns_rows >> 4)));
    }
    // The end of data is checked once, after all bins are read; bins past the end are not checked
    // one by one.
    if (e.read_past_end()) return fail_eof();
    info.max_x = max_x;
    info.max_y = max_y;
    return info;
}

}  // namespace

LevelScale level_scale(const CtuContext& ctx, int c_idx, unsigned log2_size) {
    const int qp = quantizer(ctx, c_idx);
    LevelScale scale;
    // For example, 8 bits and log2_size 3 give shift 6 and round 32.
    scale.multiplier = int64_t{tables::level_scale[qp % 6]} << (qp / 6);
    scale.shift = ctx.bit_depth + log2_size - 5;
    scale.round = int64_t{1} << (scale.shift - 1);
    if (ctx.scaling) {
        // 32x32 blocks have only two matrices, one intra and one inter. Other sizes choose by
        // component, adding 3 for inter.
        const unsigned matrix_id =
            log2_size == 5 ? (ctx.intra ? 0 : 1) : static_cast<unsigned>(c_idx) + (ctx.intra ? 0 : 3);
        scale.factors = ctx.scaling->factors(log2_size, matrix_id);
    } else {
        // Every factor of the flat matrix is 16.
        scale.multiplier *= 16;
    }
    return scale;
}

MediaResult<ResidualInfo> residual_coding(CtuContext& ctx, unsigned log2_size, int c_idx, unsigned scan_idx,
                                          const LevelScale& scale) {
    // The engine is copied back even when decoding fails, so ctx.engine reflects every bin that
    // was consumed.
    CabacEngine engine = ctx.engine;
    auto result = decode_levels(ctx, engine, log2_size, c_idx, scan_idx, scale);
    ctx.engine = engine;
    return result;
}

}  // namespace slx::hevc::hevc_residual

#include <algorithm>

#include "h264/cavlc/cavlc.hpp"
#include "h264/decoder/residual_store.hpp"
#include "h264/tables.hpp"
#include "h264/transform.hpp"
#include "h264/try_read.hpp"

namespace slx::h264 {
namespace cavlc {

H264Result<uint8_t> read_vlc(const VlcTable& table, RbspReader& r) {
    const uint64_t bits = rbsp::peek_64(r.data, r.length, r.position);
    const uint16_t d = table.fast[bits >> 56];
    if (d != 0) {
        r.position += d >> 8;
        if (r.position > r.bit_length()) return fail_eof();
        return static_cast<uint8_t>(d & 0xFF);
    }
    for (const VlcTable::Entry& e : table.entries) {
        if (e.length <= 8 || (bits >> (64 - e.length)) != e.code) continue;
        r.position += e.length;
        if (r.position > r.bit_length()) return fail_eof();
        return e.symbol;
    }
    if (r.position + 16 <= r.bit_length()) return fail_invalid("bad VLC code");
    return fail_eof();
}

namespace {

int coeff_token_index(int nc) {
    if (nc < 0) return 4;
    if (nc < 2) return 0;
    if (nc < 4) return 1;
    if (nc < 8) return 2;
    return 3;
}

H264Result<int> read_level_prefix(RbspReader& r) {
    const uint32_t bits = rbsp::peek_bits(r);
    if (bits == 0) {
        if (r.position + 32 <= r.bit_length()) return fail_invalid("level_prefix too long");
        return fail_eof();
    }
    const int prefix = __builtin_clz(bits);
    if (r.position + static_cast<size_t>(prefix) + 1 > r.bit_length()) return fail_eof();
    if (prefix >= 29) return fail_invalid("level_prefix too long");
    r.position += static_cast<size_t>(prefix) + 1;
    return prefix;
}

}  // namespace

H264Result<int> residual_block(RbspReader& r, int nc, int max_num_coeff, std::span<int32_t> coeffs) {
    std::fill_n(coeffs.begin(), max_num_coeff, 0);
    TRY_READ(token, read_vlc(coeff_token_table(coeff_token_index(nc)), r));
    const int total = token >> 2, trailing_ones = token & 3;
    if (total == 0) return 0;
    if (total > max_num_coeff) return fail_invalid("TotalCoeff exceeds maxNumCoeff");
    int32_t level[16];
    TRY_READ(signs, rbsp::read_bits(r, static_cast<unsigned>(trailing_ones)));
    for (int i = 0; i < trailing_ones; ++i) level[i] = (signs >> (trailing_ones - 1 - i)) & 1 ? -1 : 1;
    int suffix_length = total > 10 && trailing_ones < 3 ? 1 : 0;
    for (int i = trailing_ones; i < total; ++i) {
        TRY_READ(prefix, read_level_prefix(r));
        unsigned suffix_size = static_cast<unsigned>(suffix_length);
        if (prefix == 14 && suffix_length == 0) suffix_size = 4;
        if (prefix >= 15) suffix_size = static_cast<unsigned>(prefix - 3);
        TRY_READ(suffix, rbsp::read_bits(r, suffix_size));
        int64_t code = (int64_t{std::min(15, prefix)} << suffix_length) + suffix;
        if (prefix >= 15 && suffix_length == 0) code += 15;
        if (prefix >= 16) code += (int64_t{1} << (prefix - 3)) - 4096;
        if (i == trailing_ones && trailing_ones < 3) code += 2;
        const int64_t value = code % 2 == 0 ? (code + 2) >> 1 : (-code - 1) >> 1;
        level[i] = static_cast<int32_t>(value);
        if (suffix_length == 0) suffix_length = 1;
        if (suffix_length < 6 && (value < 0 ? -value : value) > (int64_t{3} << (suffix_length - 1))) ++suffix_length;
    }
    int total_zeros = 0;
    if (total < max_num_coeff) {
        const VlcTable& t = max_num_coeff == 4 ? chroma_dc_total_zeros_table(total) : total_zeros_table(total);
        TRY_READ(tz, read_vlc(t, r));
        total_zeros = tz;
        if (total + total_zeros > max_num_coeff) return fail_invalid("total_zeros too large");
    }
    int zeros_left = total_zeros, index = total + total_zeros - 1;
    for (int i = 0; i < total; ++i) {
        coeffs[static_cast<size_t>(index)] = level[i];
        if (i == total - 1) break;
        int run = 0;
        if (zeros_left > 0) {
            TRY_READ(rb, read_vlc(run_before_table(zeros_left), r));
            run = rb;
            if (run > zeros_left) return fail_invalid("run_before exceeds zerosLeft");
        }
        index -= run + 1;
        zeros_left -= run;
    }
    return total;
}

H264Result<int> residual_block_at(RbspReader& r, SliceContext& ctx, int category, int index, int max_num_coeff,
                                  std::span<int32_t> levels) {
    int nc = -1;
    if (category != kChromaDc) {
        int component = 0, x = 0, y = 0;
        if (category == kChromaAc) {
            component = 1 + index / 4;
            x = index % 2;
            y = (index % 4) / 2;
        } else if (category != kLumaDc) {
            x = index % 4;
            y = index / 4;
        }
        const NeighbourCount a = slice::total_coeff_left(ctx, component, x, y);
        const NeighbourCount b = slice::total_coeff_above(ctx, component, x, y);
        if (a.available && b.available) nc = (a.count + b.count + 1) >> 1;
        else if (a.available) nc = a.count;
        else if (b.available) nc = b.count;
        else nc = 0;
    }
    return residual_block(r, nc, max_num_coeff, levels);
}

}  // namespace cavlc

namespace mb {

H264Result<void> read_mb_qp_delta(SliceContext& ctx, RbspReader& r) {
    TRY_READ(k, rbsp::read_ue(r));
    const int64_t half = (int64_t{k} + 1) >> 1;
    return slice::apply_qp_delta(ctx, (k & 1) ? half : -half);
}

namespace {

// Reads, books and scales luma 4x4 block p (an Intra_16x16 AC block or a
// whole 4x4 block).
H264Result<void> read_luma_4x4(SliceContext& ctx, RbspReader& r, int category, int p, const int32_t* ls, int qp) {
    int32_t levels[16];
    const bool ac = category == cavlc::kLumaAc;
    TRY_READ(count, cavlc::residual_block_at(r, ctx, category, p, ac ? 15 : 16, levels));
    MbInfo& mb = ctx.current();
    mb.total_coeff[p] = static_cast<uint8_t>(count);
    if (count == 0) return {};
    mb.nonzero_luma |= static_cast<uint16_t>(1u << p);
    residual::store_4x4(ctx, levels, ac ? 15 : 16, ac ? 1 : 0, ls, qp, static_cast<unsigned>(p));
    return {};
}

}  // namespace

H264Result<void> decode_cavlc_residual(SliceContext& ctx, RbspReader& r, bool intra, uint8_t cbp, bool transform_8x8,
                                       bool intra_16x16) {
    MbInfo& mb = ctx.current();
    const LevelScaleTables& ls = *ctx.level_scale;
    const int qp = ctx.qp;
    const size_t matrix = intra ? 0 : 3;
    const int32_t* luma_ls = ls.scale4x4[matrix][qp % 6];
    int32_t levels[16];

    if (intra_16x16) {
        TRY_READ(n, cavlc::residual_block_at(r, ctx, cavlc::kLumaDc, 0, 16, levels));
        if (n > 0) residual::store_luma_dc(ctx, levels, qp, luma_ls[0]);
        if ((cbp & 15) != 0) {
            for (int q = 0; q < 4; ++q) {
                for (int i = 0; i < 4; ++i)
                    TRY(read_luma_4x4(ctx, r, cavlc::kLumaAc, residual::quadrant_block(q, i), luma_ls, qp));
            }
        }
    } else {
        for (int q = 0; q < 4; ++q) {
            if (!(cbp & (1 << q))) continue;
            if (transform_8x8) {
                // Four 4x4 reads interleaved into the 8x8 block's scan.
                int32_t levels8[64] = {};
                for (int i = 0; i < 4; ++i) {
                    const int p = residual::quadrant_block(q, i);
                    TRY_READ(count, cavlc::residual_block_at(r, ctx, cavlc::kLuma4x4, p, 16, levels));
                    mb.total_coeff[p] = static_cast<uint8_t>(count);
                    for (int k = 0; k < 16; ++k) levels8[4 * k + i] = levels[k];
                }
                residual::store_8x8(ctx, q, levels8, ls.scale8x8[intra ? 0 : 1][qp % 6], qp);
                continue;
            }
            for (int i = 0; i < 4; ++i)
                TRY(read_luma_4x4(ctx, r, cavlc::kLuma4x4, residual::quadrant_block(q, i), luma_ls, qp));
        }
    }

    const int chroma = cbp >> 4;
    if (chroma == 0) return {};
    int qpc[2];
    residual::chroma_qps(ctx, qp, qpc);
    for (int c = 0; c < 2; ++c) {
        TRY_READ(n, cavlc::residual_block(r, -1, 4, levels));
        if (n > 0) residual::store_chroma_dc(ctx, c, levels, qpc[c], ls.scale4x4[matrix + 1 + c][qpc[c] % 6][0]);
    }
    if (chroma < 2) return {};
    for (int c = 0; c < 2; ++c) {
        const int32_t* c_ls = ls.scale4x4[matrix + 1 + c][qpc[c] % 6];
        for (int k = 0; k < 4; ++k) {
            TRY_READ(count, cavlc::residual_block_at(r, ctx, cavlc::kChromaAc, 4 * c + k, 15, levels));
            const unsigned block = (c == 0 ? kCbBit : kCrBit) + static_cast<unsigned>(k);
            mb.total_coeff[block] = static_cast<uint8_t>(count);
            if (count > 0) residual::store_4x4(ctx, levels, 15, 1, c_ls, qpc[c], block);
        }
    }
    return {};
}

}  // namespace mb
}  // namespace slx::h264

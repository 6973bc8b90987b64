#include <algorithm>

#include "h264/cavlc/cavlc.hpp"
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
    const int64_t value = (k & 1) ? half : -half;
    if (value < -26 || value > 25) return fail_invalid("mb_qp_delta out of range");
    ctx.prev_qp_delta_nonzero = k != 0;
    ctx.qp = static_cast<int32_t>((ctx.qp + value + 52) % 52);
    return {};
}

namespace {

int32_t saturate16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

int32_t scale_4x4(int32_t c, int32_t ls, int qp) {
    const int64_t p = int64_t{c} * ls;
    if (qp >= 24) return saturate16(p * (int64_t{1} << (qp / 6 - 4)));
    return saturate16((p + (int64_t{1} << (3 - qp / 6))) >> (4 - qp / 6));
}

int32_t scale_8x8(int32_t c, int32_t ls, int qp) {
    const int64_t p = int64_t{c} * ls;
    if (qp >= 36) return saturate16(p * (int64_t{1} << (qp / 6 - 6)));
    return saturate16((p + (int64_t{1} << (5 - qp / 6))) >> (6 - qp / 6));
}

// Luma 4x4 block positions of quadrant q.
int quadrant_block(int q, int i) { return 2 * (q % 2) + 8 * (q / 2) + (i % 2) + 4 * (i / 2); }

// Books and scales the levels of a 4x4 block; first is 0 or 1 (AC blocks).
void store_4x4(SliceContext& ctx, const int32_t* levels, int count, int first, const int32_t* ls, int qp,
               unsigned block) {
    int32_t* dst = ctx.scratch.data() + 16 * block;
    for (int k = 0; k < count; ++k) {
        if (levels[k] == 0) continue;
        const int pos = tables::kZigzag4x4[k + first];
        dst[pos] = scale_4x4(levels[k], ls[pos], qp);
    }
}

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
    ctx.coded_mask |= 1u << p;
    store_4x4(ctx, levels, ac ? 15 : 16, ac ? 1 : 0, ls, qp, static_cast<unsigned>(p));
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
        if (n > 0) {
            mb.dc_coded |= 1;
            int32_t dc[16] = {};
            for (int k = 0; k < 16; ++k) dc[tables::kZigzag4x4[k]] = levels[k];
            transform::hadamard_luma_dc(dc, qp, luma_ls[0]);
            for (unsigned i = 0; i < 16; ++i) {
                if (dc[i] == 0) continue;
                ctx.scratch[16 * i] = dc[i];
                ctx.coded_mask |= 1u << i;
            }
        }
        if ((cbp & 15) != 0) {
            for (int q = 0; q < 4; ++q) {
                for (int i = 0; i < 4; ++i) TRY(read_luma_4x4(ctx, r, cavlc::kLumaAc, quadrant_block(q, i), luma_ls, qp));
            }
        }
    } else {
        for (int q = 0; q < 4; ++q) {
            if (!(cbp & (1 << q))) continue;
            if (transform_8x8) {
                const int32_t* ls8 = ls.scale8x8[intra ? 0 : 1][qp % 6];
                int32_t* dst = ctx.scratch.data() + 64 * q;
                bool any = false;
                for (int i = 0; i < 4; ++i) {
                    const int p = quadrant_block(q, i);
                    TRY_READ(count, cavlc::residual_block_at(r, ctx, cavlc::kLuma4x4, p, 16, levels));
                    mb.total_coeff[p] = static_cast<uint8_t>(count);
                    any = any || count > 0;
                    for (int k = 0; k < 16; ++k) {
                        if (levels[k] == 0) continue;
                        const int pos = tables::kZigzag8x8[4 * k + i];
                        dst[pos] = scale_8x8(levels[k], ls8[pos], qp);
                    }
                }
                if (any) {
                    for (int i = 0; i < 4; ++i) mb.nonzero_luma |= static_cast<uint16_t>(1u << quadrant_block(q, i));
                    ctx.coded_mask |= 1u << (kLuma8x8Bit + static_cast<unsigned>(q));
                }
                continue;
            }
            for (int i = 0; i < 4; ++i) TRY(read_luma_4x4(ctx, r, cavlc::kLuma4x4, quadrant_block(q, i), luma_ls, qp));
        }
    }

    const int chroma = cbp >> 4;
    if (chroma == 0) return {};
    const int qpc[2] = {tables::chroma_qp(std::clamp(qp + ctx.pps->chroma_qp_index_offset, 0, 51)),
                        tables::chroma_qp(std::clamp(qp + ctx.pps->second_chroma_qp_index_offset, 0, 51))};
    for (int c = 0; c < 2; ++c) {
        TRY_READ(n, cavlc::residual_block(r, -1, 4, levels));
        if (n == 0) continue;
        mb.dc_coded |= static_cast<uint8_t>(2 << c);
        const int32_t* c_ls = ls.scale4x4[matrix + 1 + c][qpc[c] % 6];
        const int32_t c0 = levels[0], c1 = levels[1], c2 = levels[2], c3 = levels[3];
        const int64_t f[4] = {int64_t{c0} + c1 + c2 + c3, int64_t{c0} - c1 + c2 - c3, int64_t{c0} + c1 - c2 - c3,
                              int64_t{c0} - c1 - c2 + c3};
        for (unsigned k = 0; k < 4; ++k) {
            const int32_t v = saturate16((f[k] * c_ls[0] * (int64_t{1} << (qpc[c] / 6))) >> 5);
            if (v == 0) continue;
            const unsigned block = (c == 0 ? kCbBit : kCrBit) + k;
            ctx.scratch[16 * block] = v;
            ctx.coded_mask |= 1u << block;
        }
    }
    if (chroma < 2) return {};
    for (int c = 0; c < 2; ++c) {
        const int32_t* c_ls = ls.scale4x4[matrix + 1 + c][qpc[c] % 6];
        for (int k = 0; k < 4; ++k) {
            TRY_READ(count, cavlc::residual_block_at(r, ctx, cavlc::kChromaAc, 4 * c + k, 15, levels));
            const unsigned block = (c == 0 ? kCbBit : kCrBit) + static_cast<unsigned>(k);
            mb.total_coeff[block] = static_cast<uint8_t>(count);
            if (count == 0) continue;
            ctx.coded_mask |= 1u << block;
            store_4x4(ctx, levels, 15, 1, c_ls, qpc[c], block);
        }
    }
    return {};
}

}  // namespace mb
}  // namespace slx::h264

/*
 * Parses CAVLC residual blocks: read_vlc matches prefix codes through an 8-bit lookup and then a
 * scan of the longer entries, and residual_block turns coeff_token, trailing-one signs, levels,
 * total_zeros and run_before into a dense coefficient array. residual_block_at first predicts nC
 * from the left and above block counts in the slice context. CavlcResidualReader plugs these into
 * residual::decode, which picks the blocks and calls block or block_8x8 for each.
 */
#include <algorithm>

#include "h264/cavlc/cavlc.hpp"
#include "h264/residual_store.hpp"
#include "h264/try_read.hpp"

namespace slx::h264 {
namespace cavlc {

// A non-zero fast entry packs the code length in its high byte and the symbol in its low byte,
// while zero sends codes longer than 8 bits to the entry scan. The position moves before the end
// check, so a code running past the data fails as end of data.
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
    // With 16 or more bits left an unmatched code is invalid; with fewer it may just be cut off,
    // so it reports end of data.
    if (r.position + 16 <= r.bit_length()) return fail_invalid("bad VLC code");
    return fail_eof();
}

namespace {

// nC below 0 (chroma DC) picks table 4, 0..1 table 0, 2..3 table 1, 4..7 table 2, and 8 or more
// table 3.
int coeff_token_index(int nc) {
    if (nc < 0) return 4;
    if (nc < 2) return 0;
    if (nc < 4) return 1;
    if (nc < 8) return 2;
    return 3;
}

// Counts leading zeros and consumes them with the terminating 1, so a prefix of 5 takes 6 bits.
// The end check comes first, so a short tail reports end of data, not an invalid code.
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
    // The trailing-one signs come as one group, the first bit for level[0], and 1 means -1: two
    // trailing ones with bits 10 give -1, then 1.
    for (int i = 0; i < trailing_ones; ++i) level[i] = (signs >> (trailing_ones - 1 - i)) & 1 ? -1 : 1;
    int suffix_length = total > 10 && trailing_ones < 3 ? 1 : 0;
    for (int i = trailing_ones; i < total; ++i) {
        TRY_READ(prefix, read_level_prefix(r));
        unsigned suffix_size = static_cast<unsigned>(suffix_length);
        if (prefix == 14 && suffix_length == 0) suffix_size = 4;
        if (prefix >= 15) suffix_size = static_cast<unsigned>(prefix - 3);
        TRY_READ(suffix, rbsp::read_bits(r, suffix_size));
        // Even codes give positive levels and odd codes negative ones, so 0, 1, 2, 3 map to 1, -1,
        // 2, -2. With prefix 2 and suffix_length 0, the first level after one trailing one has
        // code 2 + 0 + 2 = 4, giving (4 + 2) >> 1 = 3.
        int64_t code = (int64_t{std::min(15, prefix)} << suffix_length) + suffix;
        if (prefix >= 15 && suffix_length == 0) code += 15;
        if (prefix >= 16) code += (int64_t{1} << (prefix - 3)) - 4096;
        if (i == trailing_ones && trailing_ones < 3) code += 2;
        const int64_t value = code % 2 == 0 ? (code + 2) >> 1 : (-code - 1) >> 1;
        level[i] = static_cast<int32_t>(value);
        // The threshold uses the length after this step: a first level of 5 read at length 0 moves
        // it to 1, then 5 > 3 moves it to 2. It never passes 6.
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
    // Levels come from the highest scan position downward. index stays equal to the levels still
    // to place minus one plus zeros_left, so it never drops below 0. With 2 levels and 1 zero,
    // level[0] lands at 2, and level[1] lands at 0 after a run of 1 or at 1 after a run of 0.
    int zeros_left = total_zeros, index = total + total_zeros - 1;
    for (int i = 0; i < total; ++i) {
        coeffs[static_cast<size_t>(index)] = level[i];
        // The last level keeps the remaining zeros below it and reads no run_before.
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
    if (category != ChromaDc) {
        int component = 0, x = 0, y = 0;
        if (category == ChromaAc) {
            // Chroma AC indices 0..3 are Cb and 4..7 are Cr, each a 2x2 raster. Luma indices form
            // a 4x4 raster, and luma DC uses block (0, 0).
            component = 1 + index / 4;
            x = index % 2;
            y = (index % 4) / 2;
        } else if (category != LumaDc) {
            x = index % 4;
            y = index / 4;
        }
        const NeighbourCount a = slice::total_coeff_left(ctx, component, x, y);
        const NeighbourCount b = slice::total_coeff_above(ctx, component, x, y);
        // When both neighbours exist nC is their rounded mean, so 3 and 4 give 4. One neighbour
        // gives its count, and none gives 0.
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
    // Odd codes are positive and even codes negative: 0, 1, 2, 3 give 0, 1, -1, 2. The 64-bit
    // arithmetic keeps k + 1 from overflowing.
    const int64_t half = (int64_t{k} + 1) >> 1;
    return slice::apply_qp_delta(ctx, (k & 1) ? half : -half);
}

namespace {

class CavlcResidualReader final : public residual::ResidualReader {
public:
    CavlcResidualReader(SliceContext& ctx, RbspReader& r) : ctx_(ctx), r_(r) {}
    H264Result<void> block(int category, int index, int max_num_coeff, residual::BlockLevels& levels) override {
        int32_t dense[16];
        TRY(cavlc::residual_block_at(r_, ctx_, category, index, max_num_coeff, dense));
        residual::gather_levels(dense, max_num_coeff, levels);
        return {};
    }
    // Four 4x4 reads interleaved into the 8x8 block's scan, each with its own nC.
    H264Result<void> block_8x8(int q, residual::BlockLevels& levels) override {
        int32_t dense[64];
        int32_t part[16];
        for (int i = 0; i < 4; ++i) {
            const int p = residual::quadrant_block(q, i);
            TRY_READ(count, cavlc::residual_block_at(r_, ctx_, cavlc::Luma4x4, p, 16, part));
            // The count is stored before the next read, because that read's nC may use this block
            // as its left or above neighbour.
            ctx_.current().total_coeff[p] = static_cast<uint8_t>(count);
            // Coefficient k of the i-th 4x4 read lands at position 4k + i of the 8x8 scan.
            for (int k = 0; k < 16; ++k) dense[4 * k + i] = part[k];
        }
        residual::gather_levels(dense, 64, levels);
        return {};
    }

private:
    SliceContext& ctx_;
    RbspReader& r_;
};

}  // namespace

H264Result<void> decode_cavlc_residual(SliceContext& ctx, RbspReader& r, bool intra, uint8_t cbp, bool transform_8x8,
                                       bool intra_16x16) {
    CavlcResidualReader reader(ctx, r);
    return residual::decode(ctx, reader, intra, cbp, transform_8x8, intra_16x16);
}

}  // namespace mb
}  // namespace slx::h264

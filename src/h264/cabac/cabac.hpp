#pragma once

// The context-adaptive binary arithmetic decoder (clause 9.3): the engine
// with its context states, and one decoder per macroblock-layer syntax element.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "h264/error.hpp"
#include "h264/records.hpp"
#include "h264/residual_store.hpp"

namespace slx::h264 {

namespace cabac_tables {
// What a bin reads, in one object so that one base register reaches all:
// by ((range & 0xc0) << 1) + state, so that the index costs two operations
// on the range, rangeTabLPS and the LPS range already renormalised with its
// shift (read beside it rather than worked out from it after a mispredicted
// LPS); transIdx (MPS, then LPS) by the state byte.
struct EngineTables {
    uint8_t lps_range[512];
    uint8_t next_state[256];
    uint8_t lps_shift[512];
    uint16_t lps_renormalised[512];
};
extern const EngineTables engine_tables;
extern const int8_t cabac_init_mn[1024][4][2];
extern const uint8_t sig_inc_8x8[63];
extern const uint8_t last_inc_8x8[63];
}  // namespace cabac_tables

// The arithmetic decoding engine. The offset's 9 bits sit above `bits`
// look-ahead bits in `value`, so renormalisation lowers `bits` instead of
// shifting the offset. Small enough to copy into locals for a whole block.
struct CabacEngine {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t pos = 0;
    uint64_t value = 0;
    uint32_t bits = 0;
    uint32_t range = 510;
    uint32_t overread = 0;

    uint32_t next_byte() {
        if (pos < size) return data[pos++];
        ++pos;
        overread += 8;
        return 0;
    }

    // Loads 32 more look-ahead bits when 7 or fewer are left: one load per
    // some 30 bins. value then holds at most 9 + 39 bits.
    [[gnu::always_inline]] void refill() {
        if (bits > 7) return;
        if (pos + 4 <= size) {
            uint32_t word;
            std::memcpy(&word, data + pos, 4);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
            value = (value << 32) | word;
            pos += 4;
        } else {
            for (int i = 0; i < 4; ++i) value = (value << 8) | next_byte();
        }
        bits += 32;
    }

    // One context-coded bin on the context state s (pStateIdx * 2 + valMPS).
    // One branch on the bin: bins follow their context's probability, so it
    // predicts well, and it measured faster than selecting the LPS by masks.
    // Always inlined: a call would take the engine's address and keep it in
    // memory instead of registers.
    [[gnu::always_inline]] int decision(uint8_t& s) {
        refill();
        // State bytes stay below 128: they come only from the tables.
        const size_t state = s;
        const cabac_tables::EngineTables& t = cabac_tables::engine_tables;
        const size_t index = ((range & 0xc0) << 1) + state;
        const uint32_t lps = t.lps_range[index];
        const uint32_t mps_range = range - lps;
        const uint64_t threshold = uint64_t{mps_range} << bits;
        const uint32_t bin = state & 1;
        if (value < threshold) {
            // The MPS keeps at least 128 of a range of 256 or more (the LPS
            // share of each range quarter is at most 128, 176, 208, 240), so
            // it needs one doubling at most.
            const uint32_t shift = (mps_range >> 8) ^ 1;
            range = mps_range << shift;
            bits -= shift;
            s = t.next_state[state];
            return static_cast<int>(bin);
        }
        value -= threshold;
        range = t.lps_renormalised[index];
        bits -= t.lps_shift[index];
        s = t.next_state[128 + state];
        return static_cast<int>(bin ^ 1);
    }

    // Bypass bins (signs, suffixes) are close to random, so a branch on them
    // mispredicts half the time: the bin comes from the sign of the
    // difference instead. value and threshold stay below 2^48.
    [[gnu::always_inline]] int decode_bypass() {
        refill();
        --bits;
        const uint64_t threshold = uint64_t{range} << bits;
        const uint64_t difference = value - threshold;
        const uint64_t zero_mask = static_cast<uint64_t>(static_cast<int64_t>(difference) >> 63);
        value = difference + (threshold & zero_mask);
        return static_cast<int>(zero_mask + 1);
    }

    // More bits consumed than the data holds.
    bool is_exhausted() const { return overread > bits; }
};

// One per slice: the engine and the context states.
struct CabacDecoder : CabacEngine {
    uint8_t contexts[1024] = {};

    explicit CabacDecoder(std::span<const uint8_t> bytes) {
        data = bytes.data();
        size = bytes.size();
    }

    int decode_decision(size_t ctx_idx) { return decision(contexts[ctx_idx & 1023]); }

    // Loads the offset from `start` on, as at the start of slice data and
    // after I_PCM samples.
    void init_engine(size_t start);
    // Sets every context from the slice's QP and table column (0 for I slices,
    // 1 + cabac_init_idc otherwise) and loads the offset at `start`.
    void init(int slice_qp, int column, size_t start);
    // The context states for qp 0..51 and a column 0..3, through the kernel table.
    static void init_contexts(uint8_t* contexts, int qp, int column);
    // The byte where I_PCM samples start after the terminating bin.
    size_t pcm_start() const { return static_cast<size_t>((8 * pos - bits + 7) / 8); }
};

namespace cabac_syntax {

int decode_terminate(CabacDecoder& d);
// The k-th order Exp-Golomb suffix in bypass bins. Always inlined, so that a
// residual block's engine held in locals never has its address taken.
[[gnu::always_inline]] inline H264Result<uint32_t> decode_exp_golomb_bypass(CabacEngine& e, unsigned k) {
    uint32_t v = 0;
    while (e.decode_bypass()) {
        v += 1u << k;
        if (++k == 25) return fail_invalid("CABAC value out of range");
    }
    while (k > 0) v += static_cast<uint32_t>(e.decode_bypass()) << --k;
    return v;
}
// The I macroblock type: 0 I_NxN, 1..24 Intra_16x16, 25 I_PCM. With neighbour
// context for I slices (offset 3), else the suffix of P (17) and B (32) types.
int decode_mb_type_i(CabacDecoder& d, const SliceContext& ctx, bool with_neighbours, size_t offset);
// Whether the 8x8 partition at (x + dx, y + dy) of the current macroblock
// counts for the ref_idx context (dx, dy of -1 step into A or B).
int ref_idx_cond_term(const SliceContext& ctx, int list, int x, int y, int dx, int dy);

int decode_mb_skip_flag(CabacDecoder& d, const SliceContext& ctx);
int decode_mb_type(CabacDecoder& d, const SliceContext& ctx);
int decode_sub_mb_type(CabacDecoder& d, const SliceContext& ctx);
H264Result<int> decode_ref_idx(CabacDecoder& d, const SliceContext& ctx, int list, int x8, int y8);
H264Result<int32_t> decode_mvd(CabacDecoder& d, const SliceContext& ctx, int list, int x4, int y4, int component);
int decode_coded_block_pattern(CabacDecoder& d, const SliceContext& ctx);
int decode_transform_size_8x8_flag(CabacDecoder& d, const SliceContext& ctx);
struct IntraPredMode {
    bool prev_flag = false;
    int rem = 0;
};
IntraPredMode decode_intra_pred_mode(CabacDecoder& d);
int decode_intra_chroma_pred_mode(CabacDecoder& d, const SliceContext& ctx);
H264Result<int32_t> decode_mb_qp_delta(CabacDecoder& d, const SliceContext& ctx);
// A residual block of ctxBlockCat 0..5: writes the indices of the non-zero
// coefficients in ascending order to positions and their levels to levels,
// and returns their count.
H264Result<int> decode_residual_block(CabacDecoder& d, const SliceContext& ctx, int category, int block,
                                      int max_num_coeff, uint8_t* positions, int32_t* levels);
// A 4x4 block of ctxBlockCat 1, 2 or 4 scaled straight into dst, whose 16
// coefficients are zero; returns the count of its levels.
H264Result<int> decode_residual_4x4(CabacDecoder& d, const SliceContext& ctx, int category, int block,
                                    int max_num_coeff, const residual::Scaling4x4& scaling, int32_t* dst);

}  // namespace cabac_syntax
}  // namespace slx::h264

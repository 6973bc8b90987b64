#pragma once

// The arithmetic decoding engine: a 64-bit offset register refilled two
// bytes at a time. Bytes past the end read as zero and are counted in
// overrun; the caller turns overrun > bits into an error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/decoder/cabac_tables.hpp"
#include "hevc/tables.hpp"

namespace slx::hevc {

struct CabacEngine {
    const uint8_t* data = nullptr;
    size_t len = 0;
    size_t pos = 0;
    uint64_t value = 0;
    uint32_t bits = 0;
    uint32_t range = 510;
    uint32_t overrun = 0;

    bool read_past_end() const { return overrun > bits; }
    // The number of bits the standard's decoder has read.
    uint64_t bit_position() const { return 8 * uint64_t{pos} - bits; }
};

// One byte per context variable: (pStateIdx << 1) | valMps.
using CabacContexts = std::array<uint8_t, context_count>;

namespace hevc_cabac {

inline uint32_t load_byte(CabacEngine& e, size_t index) {
    if (index < e.len) return e.data[index];
    e.overrun += 8;
    return 0;
}

inline void init_engine(CabacEngine& e, size_t offset) {
    e.overrun = 0;
    uint64_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | load_byte(e, offset + i);
    e.value = value;
    e.pos = offset + 4;
    e.bits = 23;
    e.range = 510;
}

inline void refill(CabacEngine& e) {
    const uint32_t high = load_byte(e, e.pos);
    const uint32_t low = load_byte(e, e.pos + 1);
    e.value = (e.value << 16) | (high << 8) | low;
    e.pos += 2;
    e.bits += 16;
}

inline unsigned decode_decision(CabacEngine& e, uint8_t& state) {
    if (e.bits < 8) refill(e);
    const uint32_t s = state;
    const uint32_t lps = cabac::lps_range_by_state[((e.range & 0xc0) << 1) + s];
    e.range -= lps;
    const uint64_t scaled = uint64_t{e.range} << e.bits;
    unsigned bin;
    if (e.value >= scaled) {
        e.value -= scaled;
        e.range = lps;
        bin = (s & 1) ^ 1;
        state = cabac::lps_next[s];
    } else {
        bin = s & 1;
        state = cabac::mps_next[s];
    }
    const unsigned shift = static_cast<unsigned>(__builtin_clz(e.range)) - 23;
    e.range <<= shift;
    e.bits -= shift;
    return bin;
}

// Without a branch on the bin: bypass bins are as likely 0 as 1.
inline unsigned decode_bypass(CabacEngine& e) {
    if (e.bits < 8) refill(e);
    e.bits -= 1;
    const uint64_t scaled = uint64_t{e.range} << e.bits;
    const unsigned bin = e.value >= scaled;
    e.value -= scaled & (uint64_t{0} - bin);
    return bin;
}

// Whether the offset has reached the range, which only damaged data (a
// first offset of 510 or 511) does. It then stays there, every bypass bin
// is a 1, and a quotient of the register by the range is wider than the bins
// it stands for.
inline bool offset_past_range(const CabacEngine& e) { return e.value >= uint64_t{e.range} << e.bits; }

[[gnu::cold, gnu::noinline]] inline uint32_t decode_bypass_bins_one_by_one(CabacEngine& e, unsigned n) {
    uint32_t value = 0;
    for (; n > 0; --n) value = (value << 1) | decode_bypass(e);
    return value;
}

// n bypass bins, most significant first (n of at most 32). Bin by bin they
// are the quotient of a long division of the offset by the range, so the
// bins the register holds come out of one division.
inline uint32_t decode_bypass_bits(CabacEngine& e, unsigned n) {
    if (offset_past_range(e)) [[unlikely]]
        return decode_bypass_bins_one_by_one(e, n);
    uint32_t value = 0;
    while (n > 0) {
        if (e.bits < 8) refill(e);
        const unsigned count = n < e.bits ? n : e.bits;
        const unsigned shift = e.bits - count;
        // Below range << count (at most 510 << 23): the offset is below the range.
        const auto window = static_cast<uint32_t>(e.value >> shift);
        const uint32_t quotient = window / e.range;
        e.value -= uint64_t{quotient * e.range} << shift;
        e.bits = shift;
        value = (value << count) | quotient;
        n -= count;
    }
    return value;
}

// The bypass bins the register holds, as many as count (8 to 23), most
// significant first, read without taking them: a caller that needs only the
// first few of an unknown number takes them with skip_bypass.
struct BypassWindow {
    uint32_t bins;
    unsigned count;
};

inline BypassWindow peek_bypass(CabacEngine& e) {
    if (e.bits < 8) refill(e);
    if (offset_past_range(e)) [[unlikely]]
        return {(1u << e.bits) - 1, e.bits};
    // Below range << bits (at most 510 << 23): it fits 32 bits.
    return {static_cast<uint32_t>(e.value) / e.range, e.bits};
}

// Takes the first n (at most window.count) bins of the window peek_bypass
// gave, with no other read in between.
inline void skip_bypass(CabacEngine& e, const BypassWindow& window, unsigned n) {
    const unsigned rest = window.count - n;
    e.value -= uint64_t{(window.bins >> rest) * e.range} << rest;
    e.bits = rest;
}

inline unsigned decode_terminate(CabacEngine& e) {
    if (e.bits < 8) refill(e);
    e.range -= 2;
    if (e.value >= uint64_t{e.range} << e.bits) return 1;
    if (e.range < 256) {
        e.range <<= 1;
        e.bits -= 1;
    }
    return 0;
}

// The initialisation of all context variables for a slice type, cabac_init_flag
// and SliceQpY.
void init_contexts(CabacContexts& contexts, uint8_t slice_type, bool cabac_init_flag, int32_t slice_qp_y);

}  // namespace hevc_cabac
}  // namespace slx::hevc

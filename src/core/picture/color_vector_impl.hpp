#pragma once

// The arithmetic of the 8-bit vector kernel of colour conversion, written once
// over a register set V: SSE2's 128-bit registers (color_kernels.cpp) or
// AVX2's 256-bit ones (color_kernels_avx2.cpp), which works lane by lane on
// two 16-byte lanes at once. V names the register type `reg` and the 16-bit
// lane operations used here; `store_lanes` writes the four registers of
// pixels in pixel order. How the halves and carries work is told beside
// `fits_vector_kernel`.
//
// In an unnamed namespace on purpose: each source compiles it for its own
// instruction set, and the linker must never merge the two copies.

#include <cstdint>

#include "core/picture/color.hpp"

namespace slx::color::detail {
namespace {

// A 32-bit value per lane as its high half and the unsigned bits of its low half.
template <class V>
struct Split {
    typename V::reg hi;
    typename V::reg lo;
};

// A factor c = high x 65536 + low, low a signed 16-bit value.
template <class V>
struct Factor {
    typename V::reg low;
    typename V::reg high;
};

template <class V>
Factor<V> factor(int32_t c) {
    const auto low = static_cast<int16_t>(static_cast<uint32_t>(c) & 0xFFFF);
    return {V::set1(low), V::set1(static_cast<int16_t>((c - low) / 65536))};
}

// s x c for samples s of at most 8 bits and sign.
template <class V>
inline Split<V> product(typename V::reg s, const Factor<V>& c) {
    return {V::add(V::mulhi(s, c.low), V::mullo(s, c.high)), V::mullo(s, c.low)};
}

// The same for a factor of 16 bits.
template <class V>
inline Split<V> product(typename V::reg s, typename V::reg c) {
    return {V::mulhi(s, c), V::mullo(s, c)};
}

template <class V>
inline typename V::reg flip(typename V::reg x, int16_t bits) {
    return V::bit_xor(x, V::set1(bits));
}

template <class V>
inline Split<V> sum(const Split<V>& a, const Split<V>& b) {
    // The low halves carried where their sum, unsigned, is below a's. The
    // compare takes both flipped by 0x7FFF: the term needs the sum so anyway.
    const auto lo = V::add(a.lo, b.lo);
    const auto carry = V::cmpgt(flip<V>(lo, 0x7FFF), flip<V>(a.lo, 0x7FFF));
    return {V::sub(V::add(a.hi, b.hi), carry), lo};
}

// x + 32768.
template <class V>
inline Split<V> round(const Split<V>& x) {
    return {V::add(x.hi, V::template srli<15>(x.lo)), flip<V>(x.lo, -32768)};
}

// One channel's chroma part for 8 chroma samples, as the pixels use it:
// high is added to the luma high half, low is lo(T) ^ 0x7FFF so that the
// carry is cmpgt(lo(L) ^ 0x8000, low).
template <class V>
struct Term {
    typename V::reg high;
    typename V::reg low;
};

template <class V>
struct ChromaTerms {
    Term<V> r;
    Term<V> g;
    Term<V> b;
};

template <class V>
struct Factors {
    Factor<V> cr_to_r;
    typename V::reg cb_to_g;  // negated; fits 16 bits
    Factor<V> cr_to_g;        // negated
    Factor<V> cb_to_b;
    typename V::reg luma_scale;  // b
    typename V::reg luma_bias;   // 32768 - y_offset
    typename V::reg high_bias;   // -32768 - (b >> 1)
};

template <class V>
Factors<V> make_factors(const YuvCoefficients& k) {
    const int32_t b = k.y_scale - 65536;
    return {factor<V>(k.cr_to_r),
            V::set1(static_cast<int16_t>(-k.cb_to_g)),
            factor<V>(-k.cr_to_g),
            factor<V>(k.cb_to_b),
            V::set1(static_cast<int16_t>(b)),
            V::set1(static_cast<int16_t>(32768 - k.y_offset)),
            V::set1(static_cast<int16_t>(-32768 - (b >> 1)))};
}

template <class V, bool OddScale>
inline Term<V> term(const Split<V>& t, const Factors<V>& f) {
    const Split<V> x = OddScale ? t : round<V>(t);
    return {V::add(x.hi, f.high_bias), flip<V>(x.lo, 0x7FFF)};
}

// u and v: samples of Cb - 128 and Cr - 128, one per two pixels.
template <class V, bool OddScale>
inline ChromaTerms<V> chroma_terms(typename V::reg u, typename V::reg v, const Factors<V>& f) {
    return {term<V, OddScale>(product<V>(v, f.cr_to_r), f),
            term<V, OddScale>(sum<V>(product<V>(u, f.cb_to_g), product<V>(v, f.cr_to_g)), f),
            term<V, OddScale>(product<V>(u, f.cb_to_b), f)};
}

// The luma part of pixels: high half (biased as high_bias undoes) and low half ^ 0x8000.
template <class V>
struct Luma {
    typename V::reg high;
    typename V::reg low;
};

template <class V, bool OddScale>
inline Luma<V> luma(typename V::reg y, const Factors<V>& f) {
    const auto e = V::add(y, f.luma_bias);
    if constexpr (OddScale) {
        return {V::add(e, V::mulhi_unsigned(e, f.luma_scale)), flip<V>(V::mullo(e, f.luma_scale), -32768)};
    } else {
        return {e, e};
    }
}

template <class V, bool OddScale>
inline typename V::reg channel(const Luma<V>& l, const Term<V>& t) {
    const auto x = V::add(l.high, t.high);
    if constexpr (OddScale) {
        return V::sub(x, V::cmpgt(l.low, t.low));
    } else {
        return x;
    }
}

// The pixels of one row from as many Y bytes as a register holds (16 or 32),
// whose chroma terms were computed from half as many chroma samples.
template <class V, bool OddScale>
inline void convert_pixels(typename V::reg y, uint8_t* out, const Factors<V>& f, const ChromaTerms<V>& t) {
    const Luma<V> even = luma<V, OddScale>(V::bit_and(y, V::set1(0xFF)), f);
    const Luma<V> odd = luma<V, OddScale>(V::template srli<8>(y), f);

    // Each 16-byte lane: its 8 even pixels' bytes, then its 8 odd pixels'.
    const auto r = V::packus(channel<V, OddScale>(even, t.r), channel<V, OddScale>(odd, t.r));
    const auto g = V::packus(channel<V, OddScale>(even, t.g), channel<V, OddScale>(odd, t.g));
    const auto b = V::packus(channel<V, OddScale>(even, t.b), channel<V, OddScale>(odd, t.b));
    const auto alpha = V::set1(-1);
    const auto rg_even = V::unpacklo8(r, g);
    const auto rg_odd = V::unpackhi8(r, g);
    const auto ba_even = V::unpacklo8(b, alpha);
    const auto ba_odd = V::unpackhi8(b, alpha);
    const auto even_lo = V::unpacklo16(rg_even, ba_even);  // pixels 0, 2, 4, 6 of each lane
    const auto even_hi = V::unpackhi16(rg_even, ba_even);  // pixels 8 .. 14
    const auto odd_lo = V::unpacklo16(rg_odd, ba_odd);
    const auto odd_hi = V::unpackhi16(rg_odd, ba_odd);
    V::store_lanes(out, V::unpacklo32(even_lo, odd_lo), V::unpackhi32(even_lo, odd_lo), V::unpacklo32(even_hi, odd_hi),
                   V::unpackhi32(even_hi, odd_hi));
}

}  // namespace
}  // namespace slx::color::detail

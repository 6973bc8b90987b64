#pragma once

// The luma interpolation filter arithmetic of the vector kernels, written
// once over a register set V: SSE2's 128-bit registers (inter_sse2.cpp) or
// AVX2's 256-bit ones (inter_avx2.cpp), which work lane by lane on two
// 128-bit halves. V names the register type `reg` and the lane operations
// used here.
//
// In an unnamed namespace on purpose: each source compiles it for its own
// instruction set, and the linker must never merge the two copies.

#include <cstdint>

namespace slx::h264::dsp {
namespace {

// a - 5b + 20c + 20d - 5e + f in 16-bit lanes.
template <class V>
typename V::reg tap6(typename V::reg a, typename V::reg b, typename V::reg c, typename V::reg d, typename V::reg e,
                     typename V::reg f) {
    const auto cd = V::add16(c, d), be = V::add16(b, e), af = V::add16(a, f);
    const auto cd20 = V::add16(V::template shl16<4>(cd), V::template shl16<2>(cd));
    const auto be5 = V::add16(be, V::template shl16<2>(be));
    return V::add16(V::sub16(af, be5), cd20);
}

// The same filter over 6 rows of 16-bit values in 32-bit lanes: the low or
// high four lanes of each 128-bit half, as the unpacks pair them.
template <class V>
typename V::reg pair16(typename V::reg a, typename V::reg b, bool high) {
    return high ? V::unpackhi16(a, b) : V::unpacklo16(a, b);
}
template <class V>
typename V::reg tap6_wide(const typename V::reg* r, bool high) {
    const auto af = V::madd16(pair16<V>(r[0], r[5], high), V::set16(1));
    const auto be = V::madd16(pair16<V>(r[1], r[4], high), V::set16(-5));
    const auto cd = V::madd16(pair16<V>(r[2], r[3], high), V::set16(20));
    return V::add32(V::add32(af, be), cd);
}

// clamp((v + 16) >> 5, 0, 255) of a one-dimensional half sample, in 16-bit lanes.
template <class V>
typename V::reg round_half(typename V::reg v) {
    const auto r = V::template sar16<5>(V::add16(v, V::set16(16)));
    return V::min16(V::max16(r, V::set16(0)), V::set16(255));
}

// clamp((j1 + 512) >> 10, 0, 255) of the centre sample from 6 rows of b1.
// The pack restores the lane order the unpacks of tap6_wide split.
template <class V>
typename V::reg centre(const typename V::reg* b1) {
    const auto bias = V::set32(512);
    const auto lo = V::template sar32<10>(V::add32(tap6_wide<V>(b1, false), bias));
    const auto hi = V::template sar32<10>(V::add32(tap6_wide<V>(b1, true), bias));
    return V::min16(V::max16(V::packs32(lo, hi), V::set16(0)), V::set16(255));
}

}  // namespace
}  // namespace slx::h264::dsp

// The boundary strengths of an inter macroblock block by block, and the
// motion rule they use.

#include <cstdlib>

#include "h264/dsp/block_motion.hpp"
#include "h264/dsp/kernels_impl.hpp"

namespace slx::h264::dsp {

namespace {

// True when the two vectors are 4 or more apart in either component, e.g. (3, 0) against (0, 0) is
// near, (4, 0) against (0, 0) differs.
bool differ(const MotionField::Mv& a, const MotionField::Mv& b) {
    return std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4;
}

}  // namespace

// Counts the lists each block uses (a negative ref marks an unused one). Different counts give 1
// and no lists give 0. With one list, that list's picture and vector are compared, whichever list
// it sits in. With two lists, both sides must hold the same picture pair, in either order.
uint8_t unequal_motion_strength(const BlockMotion& p, const BlockMotion& q) {
    const int p_used = (p.ref[0] >= 0) + (p.ref[1] >= 0), q_used = (q.ref[0] >= 0) + (q.ref[1] >= 0);
    if (p_used != q_used) return 1;
    if (p_used == 0) return 0;
    if (p_used == 1) {
        const int pl = p.ref[0] >= 0 ? 0 : 1, ql = q.ref[0] >= 0 ? 0 : 1;
        return p.ref[pl] != q.ref[ql] || differ(p.mv[pl], q.mv[ql]);
    }
    const bool same_pair =
        (p.ref[0] == q.ref[0] && p.ref[1] == q.ref[1]) || (p.ref[0] == q.ref[1] && p.ref[1] == q.ref[0]);
    if (!same_pair) return 1;
    // Two distinct pictures fix the pairing: the q list holding p.ref[0] is the one p's list 0 is
    // compared with.
    if (p.ref[0] != p.ref[1]) {
        if (p.ref[0] == q.ref[0]) return differ(p.mv[0], q.mv[0]) || differ(p.mv[1], q.mv[1]);
        return differ(p.mv[0], q.mv[1]) || differ(p.mv[1], q.mv[0]);
    }
    // The same picture in both lists lets either pairing match, so bS is 0 if the vectors are near
    // straight or crossed.
    const bool straight = !differ(p.mv[0], q.mv[0]) && !differ(p.mv[1], q.mv[1]);
    const bool crossed = !differ(p.mv[0], q.mv[1]) && !differ(p.mv[1], q.mv[0]);
    return straight || crossed ? 0 : 1;
}

// Fills the vertical edges, then the horizontal ones, each as four edges of four blocks at index
// 4·edge + block. A block coded on either side gives bS 2, otherwise bS comes from the motion.
// Returns a mask of the edges that have any non-zero bS.
uint8_t inter_strengths_scalar(const StrengthInputs& in, EdgeStrengths& out) {
    const MotionView f(*in.motion);
    // The macroblock's corner in units of 4x4 blocks, which motion_strength's lookups are offset
    // by.
    const ptrdiff_t x0 = static_cast<ptrdiff_t>(4 * in.mb_x), y0 = static_cast<ptrdiff_t>(4 * in.mb_y);
    // Bit x + 4y of a 16-bit coded mask, coordinates taken mod 4. The p block of edge 0 at x = -1
    // reads column 3, the neighbour's last.
    const auto coded = [](uint16_t nonzero, int x, int y) { return (nonzero >> ((x & 3) + 4 * (y & 3))) & 1; };
    uint8_t filtered = 0;
    for (int horizontal = 0; horizontal < 2; ++horizontal) {
        auto& bs = horizontal ? out.horizontal : out.vertical;
        const bool neighbour = horizontal ? in.top : in.left;
        const uint16_t neighbour_nonzero = horizontal ? in.top_nonzero : in.left_nonzero;
        for (int e = 0; e < 4; ++e)
            for (int k = 0; k < 4; ++k) {
                uint8_t& b = bs[static_cast<size_t>(4 * e + k)];
                b = 0;
                // Edge 0 without a neighbour and, with the 8x8 transform, edges 1 and 3 keep bS 0.
                if ((e == 0 && !neighbour) || (in.transform_8x8 && e % 2 == 1)) continue;
                // Block q inside the macroblock, p the block before it across the edge.
                const int qx = horizontal ? k : e, qy = horizontal ? e : k;
                const int px = horizontal ? qx : qx - 1, py = horizontal ? qy - 1 : qy;
                // On edge 0 block p lies in the neighbour, so its coded bit comes from the
                // neighbour's mask. With uniform motion, inner edges without coded blocks stay 0.
                if (coded(e == 0 ? neighbour_nonzero : in.nonzero, px, py) || coded(in.nonzero, qx, qy)) b = 2;
                else if (e == 0 || !in.uniform)
                    b = motion_strength(f.at(static_cast<size_t>(x0 + px), static_cast<size_t>(y0 + py)),
                                        f.at(static_cast<size_t>(x0 + qx), static_cast<size_t>(y0 + qy)));
                // Bit 4·horizontal + e, e.g. horizontal edge 2 sets bit 6.
                if (b != 0) filtered |= static_cast<uint8_t>(1u << (4 * horizontal + e));
            }
    }
    return filtered;
}

}  // namespace slx::h264::dsp

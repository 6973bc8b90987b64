/*
 * Implements the Intra_16x16 luma DC inverse transform: a 4x4 Hadamard on rows and then columns
 * with wrapping arithmetic, followed by scaling by qp and scale with rounding and 16-bit
 * saturation.
 */
#include "h264/transform.hpp"

#include <algorithm>

namespace slx::h264::transform {

namespace {

// Sums wrap: computed unsigned.
inline int32_t add(int32_t a, int32_t b) {
    // Going through uint32_t makes overflow wrap instead of being undefined for int32_t.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t saturate16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

void hadamard_luma_dc(std::span<int32_t, 16> c, int qp, int32_t scale) {
    for (int i = 0; i < 4; ++i) {
        int32_t* row = c.data() + 4 * i;
        const int32_t c0 = row[0], c1 = row[1], c2 = row[2], c3 = row[3];
        row[0] = add(add(c0, c1), add(c2, c3));
        row[1] = sub(add(c0, c1), add(c2, c3));
        row[2] = add(sub(c0, c1), sub(c3, c2));
        row[3] = add(sub(c0, c1), sub(c2, c3));
    }
    for (int j = 0; j < 4; ++j) {
        const int32_t c0 = c[j], c1 = c[4 + j], c2 = c[8 + j], c3 = c[12 + j];
        c[j] = add(add(c0, c1), add(c2, c3));
        c[4 + j] = sub(add(c0, c1), add(c2, c3));
        c[8 + j] = add(sub(c0, c1), sub(c3, c2));
        c[12 + j] = add(sub(c0, c1), sub(c2, c3));
    }
    const int q = qp / 6;
    for (int32_t& f : c) {
        const int64_t p = int64_t{f} * scale;
        // Below qp 36 the product is rounded and shifted right by 6 - qp/6; at qp 35, (48 + 1) >>
        // 1 = 24. From qp 36 the product is shifted left instead, so qp 51 gives 48 << 2.
        f = q >= 6 ? saturate16(p * (int64_t{1} << (q - 6))) : saturate16((p + (32 >> q)) >> (6 - q));
    }
}

}  // namespace slx::h264::transform

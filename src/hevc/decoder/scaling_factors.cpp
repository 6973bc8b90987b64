/*
 * Expands each coded scaling list into a full row-major factor matrix per transform size, which
 * factors() then picks by log2 size and matrix id. scaling_factors lays the lists out in the order
 * of the first 4x4 or 8x8 scan, spreading each coded value over a square for 16x16 and 32x32, and
 * then writes the separately coded DC over the top-left factor.
 */
#include "hevc/decoder/scaling_factors.hpp"

#include "hevc/tables.hpp"

namespace slx::hevc {
namespace {

// Places a coded list on a size x size matrix, each coefficient covering a
// square of `repeat` samples a side.
template <size_t N>
void place(const uint8_t* coded, const tables::ScanPos* scan, int count, unsigned size, unsigned repeat,
           std::array<uint8_t, N>& out) {
    // Example: 16x16 with repeat 2 puts scan position (x 3, y 1) at rows 2 and 3, columns 6 and 7,
    // that is indices 38, 39, 54 and 55.
    for (int i = 0; i < count; ++i)
        for (unsigned dy = 0; dy < repeat; ++dy)
            for (unsigned dx = 0; dx < repeat; ++dx)
                out[(scan[i].y * repeat + dy) * size + scan[i].x * repeat + dx] = coded[i];
}

}  // namespace

const uint8_t* ScalingFactors::factors(unsigned log2_size, unsigned matrix_id) const {
    switch (log2_size) {
        case 2: return m4[matrix_id].data();
        case 3: return m8[matrix_id].data();
        case 4: return m16[matrix_id].data();
        // Any log2 size other than 2, 3 or 4 lands here; scaling_factors fills m32 only for
        // matrix_id 0 and 1.
        default: return m32[matrix_id].data();
    }
}

ScalingFactors scaling_factors(const HevcScalingLists& lists) {
    ScalingFactors factors;
    const tables::ScanPos* scan4 = tables::scan_4x4[0].data();
    const tables::ScanPos* scan8 = tables::scan_8x8[0].data();
    for (size_t m = 0; m < 6; ++m) {
        place(lists.lists_4x4[m].data(), scan4, 16, 4, 1, factors.m4[m]);
        place(lists.lists_8x8[m].data(), scan8, 64, 8, 1, factors.m8[m]);
        place(lists.lists_16x16[m].data(), scan8, 64, 16, 2, factors.m16[m]);
        // Must follow place, which has already written coded[0] into the top-left square; only
        // index 0 is replaced, so the rest of that square keeps coded[0].
        factors.m16[m][0] = lists.dc_16x16[m];
    }
    for (size_t m = 0; m < 2; ++m) {
        place(lists.lists_32x32[m].data(), scan8, 64, 32, 4, factors.m32[m]);
        factors.m32[m][0] = lists.dc_32x32[m];
    }
    return factors;
}

}  // namespace slx::hevc

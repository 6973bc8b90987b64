// The looked-up sig_coeff_flag contexts against their derivation from the
// coefficient's position and the neighbouring sub-blocks' coded flags.

#include "hevc/decoder/sig_contexts.hpp"

#include <gtest/gtest.h>

#include "hevc/tables.hpp"

namespace slx::hevc::hevc_residual {
namespace {

// ctxInc of sig_coeff_flag at (x_c, y_c) of a block, derived step by step.
unsigned derived_sig_ctx(unsigned log2_size, int c_idx, unsigned scan_idx, unsigned x_c, unsigned y_c, unsigned right,
                         unsigned below) {
    unsigned sig_ctx = 0;
    if (log2_size == 2) {
        // A 4x4 block takes ctx_idx_map by raster position alone, with no neighbour or sub-block
        // term.
        sig_ctx = tables::ctx_idx_map[(y_c << 2) + x_c];
    } else if (x_c + y_c == 0) {
        // The DC of a larger block keeps 0 here, becoming 27 for chroma below; this is what sig.dc
        // gives for the first sub-block.
        sig_ctx = 0;
    } else {
        const unsigned x_p = x_c & 3, y_p = y_c & 3;
        // 1 for the right sub-block coded, 2 for the one below, 3 for both: the same encoding as
        // the neighbours index of sig_ctx_by_scan.
        const unsigned prev_csbf = right + 2 * below;
        if (prev_csbf == 0) sig_ctx = x_p + y_p == 0 ? 2 : x_p + y_p < 3 ? 1 : 0;
        else if (prev_csbf == 1) sig_ctx = y_p == 0 ? 2 : y_p == 1 ? 1 : 0;
        else if (prev_csbf == 2) sig_ctx = x_p == 0 ? 2 : x_p == 1 ? 1 : 0;
        else sig_ctx = 2;
        if (c_idx == 0) {
            // Only luma adds 3 outside the first sub-block; the lookup folds this into base.
            if ((x_c >> 2) + (y_c >> 2) > 0) sig_ctx += 3;
            sig_ctx += log2_size == 3 ? (scan_idx == 0 ? 9 : 15) : 21;
        } else {
            sig_ctx += log2_size == 3 ? 9 : 12;
        }
    }
    // The chroma offset is added last, so it reaches the 4x4 and DC cases as well.
    return c_idx == 0 ? sig_ctx : 27 + sig_ctx;
}

TEST(SigContexts, MatchTheDerivationForEverySizeScanAndPosition) {
    for (unsigned log2_size = 2; log2_size <= 5; ++log2_size) {
        // A side of 1, 2, 4 or 8 sub-blocks; every one is tried with every neighbour pattern,
        // including patterns a real block could not have at its edge.
        const unsigned sub_blocks = 1u << (log2_size - 2);
        for (int c_idx = 0; c_idx <= 1; ++c_idx) {
            for (unsigned scan_idx = 0; scan_idx < 3; ++scan_idx) {
                for (unsigned y_s = 0; y_s < sub_blocks; ++y_s) {
                    for (unsigned x_s = 0; x_s < sub_blocks; ++x_s) {
                        for (unsigned neighbours = 0; neighbours < 4; ++neighbours) {
                            // A block of one sub-block has no neighbours.
                            if (log2_size == 2 && neighbours != 0) continue;
                            const unsigned right = neighbours & 1, below = neighbours >> 1;
                            const SigContexts sig =
                                sig_contexts(log2_size, c_idx, scan_idx, x_s + y_s == 0, neighbours);
                            for (unsigned n = 0; n < 16; ++n) {
                                const auto pos = tables::scan_4x4[scan_idx][n];
                                const unsigned raster = raster_by_scan[scan_idx][n];
                                // The layout tables depend on scan and size alone but are
                                // rechecked on every pass.
                                ASSERT_EQ(raster, pos.y * 4u + pos.x);
                                ASSERT_EQ(scan_by_raster[scan_idx][raster], n);
                                ASSERT_EQ(offset_by_scan[log2_size - 2][scan_idx][n], (pos.y << log2_size) + pos.x);
                                ASSERT_EQ(column_row_bits_by_scan[scan_idx][n], (1u << pos.x) | (1u << (4 + pos.y)));
                                // Example: luma 8x8, scan 0, sub-block (1, 0), no neighbours, n 0:
                                // base is 3 + 9 = 12 and dc is 12 + inc[0] = 14; the derivation at
                                // x_c 4, y_c 0 gives 2 + 3 + 9 = 14.
                                const unsigned looked_up = n == 0 ? sig.dc : sig.base + sig.inc[n];
                                ASSERT_EQ(looked_up, derived_sig_ctx(log2_size, c_idx, scan_idx, 4 * x_s + pos.x,
                                                                     4 * y_s + pos.y, right, below))
                                    << "log2 size " << log2_size << ", cIdx " << c_idx << ", scan " << scan_idx
                                    << ", sub-block " << x_s << "," << y_s << ", neighbours " << neighbours
                                    << ", position " << n;
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace slx::hevc::hevc_residual

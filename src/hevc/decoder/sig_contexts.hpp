#pragma once

// The contexts of a sub-block's sig_coeff_flags and the places of its
// levels, looked up by scan position so that the loops over its
// coefficients derive nothing.

#include <array>
#include <cstdint>

namespace slx::hevc::hevc_residual {

// By scanIdx, then the coded_sub_block_flags of the neighbours (1 right, 2
// below; 4 for a block of one sub-block), then the position in the 4x4 scan:
// the part of the context index that depends on the position.
extern const std::array<std::array<std::array<uint8_t, 16>, 5>, 3> sig_ctx_by_scan;
// By scanIdx and position in the 4x4 scan: the raster position y * 4 + x.
extern const std::array<std::array<uint8_t, 16>, 3> raster_by_scan;
// Its inverse: the position in the 4x4 scan by raster position.
extern const std::array<std::array<uint8_t, 16>, 3> scan_by_raster;
// By log2 size less 2, scanIdx and position in the 4x4 scan: the offset of
// the coefficient from its sub-block's first, in rows of the block's width.
extern const std::array<std::array<std::array<uint8_t, 16>, 3>, 4> offset_by_scan;
// By scanIdx and position in the 4x4 scan: the coefficient's column x as
// bit x and its row y as bit 4 + y.
extern const std::array<std::array<uint8_t, 16>, 3> column_row_bits_by_scan;

// Context indices counted from the first sig_coeff_flag context: position n
// of the scan (n > 0) has base + inc[n], position 0 has dc.
struct SigContexts {
    const uint8_t* inc;
    unsigned base;
    unsigned dc;
};

// neighbours: as the middle index of sig_ctx_by_scan, 0 to 3.
inline SigContexts sig_contexts(unsigned log2_size, int c_idx, unsigned scan_idx, bool first_sub_block,
                                unsigned neighbours) {
    // The chroma contexts follow the 27 of luma.
    const unsigned component = c_idx == 0 ? 0 : 27;
    if (log2_size == 2) return {sig_ctx_by_scan[scan_idx][4].data(), component, component};
    unsigned base = component;
    if (c_idx != 0) base += log2_size == 3 ? 9 : 12;
    else base += (first_sub_block ? 0 : 3) + (log2_size == 3 ? (scan_idx == 0 ? 9 : 15) : 21);
    const uint8_t* inc = sig_ctx_by_scan[scan_idx][neighbours].data();
    // The DC of a larger block has a context of its own.
    return {inc, base, first_sub_block ? component : base + inc[0]};
}

}  // namespace slx::hevc::hevc_residual
